/*
 * Changes one borrowed voxel cube in place, or fills a second cube from it by thresholding or by a
 * running maximum. The simple value operations walk the float block by flat index and check
 * nothing, so they need a cube with data. The coordinate-based ones test the shape first and
 * return the wrong-dimension code before anything is written. Rescaling and per-slice equalising
 * take their figures from the statistic member, which looks at the same cube. The structural
 * thresholdings store their limits in the object, where the single-voxel check picks them up
 * later.
 */
#include "filter/transform.h"

#include <cmath>
#include <iostream>

namespace {

// The same number has an entry in the pipeline's error table, so the two must change together.
const int kWrongDimension = 5001;

}  // namespace

// Cube and statistic share one pointer, so the cube must outlive this object. The callback is
// later called without a null test.
Transform::Transform(DataCube* c, int (*cb)(int)) : callback(cb), cube(c), statistic(c) {}

// Installs a callback that does nothing, so the progress calls need no test.
Transform::Transform(DataCube* c) : Transform(c, &Transform::EmptyCallBackFunction) {}

int Transform::EmptyCallBackFunction(int) { return 0; }

bool Transform::CubeIs3D() const {
  return cube != nullptr && cube->dim == 3 && cube->size.length >= 3 && cube->data != nullptr;
}

// The output must be addressable with the cube's coordinates.
bool Transform::FitsCube(const DataCube* out) const {
  // Reads the cube's sizes without checking them, so callers run CubeIs3D first and rely on || to
  // stop there.
  if (out == nullptr || out->dim != 3 || out->size.length < 3 || out->data == nullptr) return false;
  for (int i = 1; i <= 3; ++i)
    if (out->size[i] != cube->size[i]) return false;
  return true;
}

int Transform::ScaleData(double factor) {
  const int n = cube->NrOfElements();
  float* d = cube->data;
  for (int i = 0; i < n; ++i) d[i] = static_cast<float>(d[i] * factor);
  return 0;
}

int Transform::addScalar(double summand) {
  const int n = cube->NrOfElements();
  float* d = cube->data;
  for (int i = 0; i < n; ++i) d[i] = static_cast<float>(d[i] + summand);
  return 0;
}

// Shifts the minimum to 0, then divides by the maximum taken after that shift, which is the former
// value range. With 2, 4 and 6 the shift gives 0, 2 and 4, and the factor 1/4 gives 0, 0.5 and 1.
int Transform::AutoScaleData() {
  addScalar(-static_cast<double>(statistic.minValue()));
  const float max = statistic.maxValue();
  // A constant cube is all 0 now; there is nothing to divide by.
  if (max > 0) ScaleData(1.0 / max);
  return 0;
}

int Transform::Potentiate(double power) {
  const int n = cube->NrOfElements();
  float* d = cube->data;
  for (int i = 0; i < n; ++i) {
    double v = d[i];
    if (v < 0) {
      std::cout << "negative value in DataCube!\n";
      // Clamping comes before the power, since pow of a negative base with a fractional exponent
      // is NaN. With power 0 a clamped voxel becomes 1, because pow(0, 0) is 1.
      v = 0;
    }
    d[i] = static_cast<float>(std::pow(v, power));
  }
  return 0;
}

// The comparison is strict: a voxel equal to the threshold keeps its value.
int Transform::ThresholdDataLow(double threshold, double value) {
  const int n = cube->NrOfElements();
  float* d = cube->data;
  const float u = static_cast<float>(value);
  for (int i = 0; i < n; ++i)
    if (d[i] < threshold) d[i] = u;
  return 0;
}

int Transform::ThresholdDataHigh(double threshold, double value) {
  const int n = cube->NrOfElements();
  float* d = cube->data;
  const float u = static_cast<float>(value);
  for (int i = 0; i < n; ++i)
    if (d[i] > threshold) d[i] = u;
  return 0;
}

int Transform::addScalar(int z, double summand) {
  if (!CubeIs3D() || z < 0 || z >= cube->size[3]) return kWrongDimension;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  // x runs fastest, then y, then z. With sx = 4 and sy = 3, slice 2 starts at element 24.
  float* slice = cube->data + static_cast<long>(z) * sx * sy;
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y) slice[x + y * sx] = static_cast<float>(slice[x + y * sx] + summand);
  return 0;
}

int Transform::eqalMeanValueRespZ() {
  if (!CubeIs3D()) return kWrongDimension;
  // The target is taken before the loop, because the loop changes the voxels it is computed from.
  // With a target of 5, a slice of mean 3 gets 2 added.
  const double g = statistic.meanValue();
  for (int z = 0; z < cube->size[3]; ++z) addScalar(z, g - statistic.meanValue(z));
  return 0;
}

int Transform::eqalMaxValueRespZ() {
  if (!CubeIs3D()) return kWrongDimension;
  const double g = statistic.maxValue();
  for (int z = 0; z < cube->size[3]; ++z) addScalar(z, g - statistic.maxValue(z));
  return 0;
}

int Transform::eqalMinValueRespZ() {
  if (!CubeIs3D()) return kWrongDimension;
  const double g = statistic.minValue();
  for (int z = 0; z < cube->size[3]; ++z) addScalar(z, g - statistic.minValue(z));
  return 0;
}

float Transform::GetNeigbourOfVoxelNr(Neigbour n, Vector<int> position) {
  if (n < 0 || n > 26 || !CubeIs3D()) return 0.0f;
  // The leading :: picks the free function; without it the method would call itself. A result of 0
  // can also mean a bad neighbour number or a cube that is not 3-D.
  return ::GetNeigbourOfVoxelNr(n, position, cube);
}

// Uses the limits left by the last structural thresholding, or 0 for all three if none has run.
double Transform::CheckVoxel(int x, int y, int z) {
  if (!CubeIs3D()) return 0.0;
  long offsets[27];
  NeigbourIndexOffsets(*cube, offsets);
  return StructuralVoxelTest(*cube, offsets, x, y, z, low, high, eps);
}

int Transform::StructuralThresholding(double lo, double hi, double e, DataCube* out) {
  if (!CubeIs3D() || !FitsCube(out)) return kWrongDimension;
  low = lo;
  high = hi;
  eps = e;
  // Clears the output before the input is read, so out must not be the cube itself.
  out->SetAll(0);
  StructuralTestInside(*cube, low, high, eps, *out, callback);
  return 0;
}

int Transform::StructuralThresholding(double lo, double hi, double e, DataCube** out) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (!CubeIs3D()) return kWrongDimension;
  low = lo;
  high = hi;
  eps = e;
  // The caller owns the new cube and must delete it. On the failure returns below, *out stays
  // null.
  DataCube* result = new DataCube(*cube);
  if (result->data == nullptr) {
    delete result;
    return 1003;
  }
  *out = result;
  // Each output voxel depends on the input only, so the storage order gives
  // the same cube as any other. The new cube starts at 0, so the voxels near
  // the faces stay 0; this form reports no progress.
  StructuralTestInside(*cube, low, high, eps, *result, nullptr);
  return 0;
}

int Transform::StructuralThresholding2D(double lo, double hi, double e, DataCube* out) {
  if (!CubeIs3D() || !FitsCube(out)) return kWrongDimension;
  low = lo;
  high = hi;
  eps = e;
  out->SetAll(0);
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  long offsets[27];
  NeigbourIndexOffsets(*cube, offsets);
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y) {
      // The percentage follows y, so it starts again from 0 in each slice.
      callback(static_cast<int>(100 * (static_cast<float>(y) / static_cast<float>(sy))));
      StructuralTestRow(*cube, offsets, 0, sx, y, z, low, high, eps,
                          &(*out)(0, y, z));
    }
  return 0;
}

int Transform::GlobalThresholding(double threshold, DataCube* out) {
  if (!CubeIs3D() || !FitsCube(out)) return kWrongDimension;
  const int n = cube->NrOfElements();
  const float* in = cube->data;
  float* o = out->data;
  // Equal sizes, ensured by FitsCube, let one flat index serve both cubes. A voxel equal to the
  // threshold gives 0.
  for (int i = 0; i < n; ++i) o[i] = in[i] > threshold ? 1.0f : 0.0f;
  return 0;
}

// Zeroes the voxels inside a truncated cone from p1 to p2, cut flat at both ends. The points are
// in voxel units, with components 1 to 3 as x, y, z.
int Transform::deleteCone(Vector<double>& p1, double r1, Vector<double> p2, double r2) {
  if (!CubeIs3D() || p1.length < 3 || p2.length < 3) return kWrongDimension;
  double a[3] = {p2[1] - p1[1], p2[2] - p1[2], p2[3] - p1[3]};
  const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  // Two equal points give no axis: nothing to remove.
  if (norm == 0) return 0;
  for (double& c : a) c /= norm;
  const double p1a = p1[1] * a[0] + p1[2] * a[1] + p1[3] * a[2];
  const double p2a = p2[1] * a[0] + p2[2] * a[1] + p2[3] * a[2];
  const double length = p2a - p1a;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  for (int z = 0; z < sz; ++z)
    for (int x = 0; x < sx; ++x)
      for (int y = 0; y < sy; ++y) {
        // Distance along the unit axis from p1; outside 0 .. length the voxel lies beyond an end
        // plane.
        const double t = x * a[0] + y * a[1] + z * a[2] - p1a;
        if (t < 0 || t > length) continue;
        const double dx = x - (p1[1] + t * a[0]);
        const double dy = y - (p1[2] + t * a[1]);
        const double dz = z - (p1[3] + t * a[2]);
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The radius runs linearly from r1 to r2. With r1 = 4, r2 = 2 and length 10, t = 5 gives
        // 3, and a voxel exactly 3 from the axis stays.
        const double r = r1 - (t / length) * (r1 - r2);
        if (d < r) (*cube)(x, y, z) = 0;
      }
  return 0;
}

// With w = 2 and size 10, y and z lose 0, 1 and 9, while x loses 0 to 4 and 9.
int Transform::deleteBoudary(int w) {
  if (!CubeIs3D()) return kWrongDimension;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  // The high faces lose one layer less: size - coordinate is at least 1.
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x)
        if (z < w || sz - z < w || y < w || sy - y < w || x < w + 3 || sx - x < w)
          (*cube)(x, y, z) = 0;
  return 0;
}

// An axis outside 1 .. 3 returns 0 and leaves out untouched. Out must be a different cube, or
// later windows would read maxima already written.
int Transform::maxIntensityProjection(int axis, int n, DataCube* out) {
  if (axis < 1 || axis > 3) return 0;
  if (!CubeIs3D() || out == nullptr || out->dim != 3 || out->size.length < 3 ||
      out->data == nullptr)
    return kWrongDimension;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  // One of the three steps is 1 and the others 0, so a single loop serves any axis.
  const int ax = axis == 1 ? 1 : 0;
  const int ay = axis == 2 ? 1 : 0;
  const int az = axis == 3 ? 1 : 0;
  for (int z = 0; z < sz; ++z) {
    callback(100 * z / sz);
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x) {
        float m = cube->GetData(x, y, z);
        // The window is half open: n = 2 at x = 5 looks at 3, 4, 5 and 6. With n = 0 the voxel is
        // copied.
        for (int l = -n; l < n; ++l) {
          const float v = cube->GetData(x + l * ax, y + l * ay, z + l * az);
          if (v > m) m = v;
        }
        out->SetData(x, y, z, m);
      }
  }
  return 0;
}

std::ostream& operator<<(std::ostream& os, Transform&) {
  os << "Transform\n";
  return os;
}
