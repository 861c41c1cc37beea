/*
 * Gives the term each voxel adds to an integral: 1 for volume, the value for mass, the value times
 * one coordinate for first moments, times two for second moments. Coordinates turn into float
 * before multiplying, so value 2 at x = 3, y = 4 adds 24 to the xy moment. Nothing here divides by
 * mass or shifts to a centre.
 */
#include "filter/integrant.h"

namespace {
inline float P(Vector<int> const& pos, int i) { return static_cast<float>(pos[i]); }
}  // namespace

Vector<float> Inertian_tensor::focal_point(3);

// The point is static, so one call changes it for every tensor integrant; a 2-D point leaves the
// third component as it was.
void Inertian_tensor::SetFocalPoint(Vector<float> fp) {
  focal_point[1] = fp[1];
  focal_point[2] = fp[2];
  if (fp.length == 3) focal_point[3] = fp[3];
}

float VolumeIntegrant::g(float, Vector<int> const&) { return 1.0f; }
float MassIntegrant::g(float v, Vector<int> const&) { return v; }
float Focal_point_x::g(float v, Vector<int> const& pos) { return v * P(pos, 1); }
float Focal_point_y::g(float v, Vector<int> const& pos) { return v * P(pos, 2); }
float Focal_point_z::g(float v, Vector<int> const& pos) { return v * P(pos, 3); }
float Inertian_tensor::g(float, Vector<int> const&) { return 0.0f; }
void Inertian_tensor::prepare() {}
float Inertian_tensor11::g(float v, Vector<int> const& pos) { return (v * P(pos, 1)) * P(pos, 1); }
float Inertian_tensor12::g(float v, Vector<int> const& pos) { return (v * P(pos, 1)) * P(pos, 2); }
float Inertian_tensor13::g(float v, Vector<int> const& pos) { return (v * P(pos, 1)) * P(pos, 3); }
float Inertian_tensor22::g(float v, Vector<int> const& pos) { return (v * P(pos, 2)) * P(pos, 2); }
float Inertian_tensor23::g(float v, Vector<int> const& pos) { return (v * P(pos, 2)) * P(pos, 3); }
float Inertian_tensor33::g(float v, Vector<int> const& pos) { return (v * P(pos, 3)) * P(pos, 3); }
