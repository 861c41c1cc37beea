/*
 * Holds the geometry of a voxel region and converts between coordinates and linear voxel indices.
 * The constructors here go through Init or VolumeCopy, and the setters later replace single parts.
 * Vector components count from 1, and dim selects the 2D or 3D formula, so it has to agree with
 * the lengths of start, size and spaceing.
 */
#include "volume/volume.h"

void Volume::Init(GeometryType g, int d) {
  dim = d;
  geometry = g;
  start.Reset(d);
  size.Reset(d);
  spaceing.Reset(d);
  start.SetZero();
  size.SetZero();
  spaceing.SetZero();
}

Volume::Volume() { Init(GEOMETRY_BOX, 0); }
Volume::Volume(int d) { Init(GEOMETRY_BOX, d); }
Volume::Volume(GeometryType g, int d) { Init(g, d); }

// The unnamed int is ignored: the number of sizes fixes the dimension. Start stays at zero and the
// spacing is one per axis.
Volume::Volume(GeometryType g, int, int sx, int sy) {
  Init(g, 2);
  size[1] = sx;
  size[2] = sy;
  spaceing.SetOne();
}

Volume::Volume(GeometryType g, int, int sx, int sy, int sz) {
  Init(g, 3);
  size[1] = sx;
  size[2] = sy;
  size[3] = sz;
  spaceing.SetOne();
}

Volume::Volume(int d, const Vector<int>& st, const Vector<int>& sz, Vector<double>& sp) {
  Init(GEOMETRY_BOX, d);
  start = st;
  size = sz;
  spaceing = sp;
}

// Without a geometry argument the region is a ball, so x, y is its centre and sx, sy are radii.
Volume::Volume(int x, int y, int sx, int sy, double dx, double dy)
    : Volume(GEOMETRY_BALL, x, y, sx, sy, dx, dy) {}

Volume::Volume(GeometryType g, int x, int y, int sx, int sy, double dx, double dy) {
  Init(g, 2);
  start[1] = x;
  start[2] = y;
  size[1] = sx;
  size[2] = sy;
  spaceing[1] = dx;
  spaceing[2] = dy;
}

Volume::Volume(int x, int y, int z, int sx, int sy, int sz, double dx, double dy, double dz)
    : Volume(GEOMETRY_BALL, x, y, z, sx, sy, sz, dx, dy, dz) {}

Volume::Volume(GeometryType g, int x, int y, int z, int sx, int sy, int sz, double dx, double dy,
               double dz) {
  Init(g, 3);
  start[1] = x;
  start[2] = y;
  start[3] = z;
  size[1] = sx;
  size[2] = sy;
  size[3] = sz;
  spaceing[1] = dx;
  spaceing[2] = dy;
  spaceing[3] = dz;
}

Volume::Volume(const Volume& v) { VolumeCopy(v); }

Volume& Volume::operator=(const Volume& v) {
  VolumeCopy(v);
  return *this;
}

int Volume::VolumeCopy(const Volume& v) {
  if (this == &v) return 0;
  dim = v.dim;
  start = v.start;
  size = v.size;
  spaceing = v.spaceing;
  geometry = v.geometry;
  return 0;
}

int Volume::TransformToCube(Volume& ball) {
  if ((ball.dim != 2 && ball.dim != 3) || ball.geometry == GEOMETRY_BOX) return 1;
  dim = ball.dim;
  start.Reset(ball.start.length);
  size.Reset(ball.size.length);
  spaceing.Reset(ball.spaceing.length);
  for (int i = 1; i <= dim; ++i) {
    // The box runs from centre minus radius to centre plus radius inclusive: centre 10 and radius
    // 3 give start 7 and size 7, voxels 7..13.
    start[i] = ball.start[i] - ball.size[i];
    size[i] = 2 * ball.size[i] + 1;
  }
  spaceing = ball.spaceing;
  geometry = GEOMETRY_BALL;
  return 0;
}

// The dimension follows the length of the size vector. Start is not resized, so it must be set to
// match.
void Volume::SetCubeSizeAndSpaceing(const Vector<int>& sz, Vector<double>& sp) {
  dim = sz.length;
  size = sz;
  spaceing = sp;
}

// Writes into existing components, so start must already have at least two.
void Volume::SetStart(int x, int y) {
  start[1] = x;
  start[2] = y;
}

void Volume::SetStart(int x, int y, int z) {
  start[1] = x;
  start[2] = y;
  start[3] = z;
}

void Volume::SetStart(Vector<int>& v) { start = v; }

void Volume::SetSize(Vector<int>& v) {
  dim = v.length;
  size = v;
}

void Volume::SetSpaceing(Vector<double>& v) { spaceing = v; }

// Start is added to p before the index is formed, with x running fastest. For size 10 x 5, start
// (2, 1) and p (3, 1) this is 5 + 2 * 10 = 25. Ranges are not checked, and -1 reports a dimension
// other than 2 or 3.
int Volume::calc_node(Vector<int>& p) const {
  if (dim == 2) return (p[1] + start[1]) + (p[2] + start[2]) * size[1];
  if (dim == 3)
    return (p[1] + start[1]) + (p[2] + start[2]) * size[1] +
           (p[3] + start[3]) * size[1] * size[2];
  return -1;
}

// Inverse of calc_node: with the same numbers, 25 gives 25 % 10 - 2 = 3 and 25 / 10 - 1 = 1. The
// sizes used as divisors must not be 0, and p needs dim components. For other dimensions p stays
// untouched and the result is still 0.
int Volume::calc_pos(int k, Vector<int>& p) const {
  if (dim == 2) {
    p[1] = k % size[1] - start[1];
    p[2] = k / size[1] - start[2];
  } else if (dim == 3) {
    p[1] = k % size[1] - start[1];
    p[2] = (k / size[1]) % size[2] - start[2];
    p[3] = k / (size[1] * size[2]) - start[3];
  }
  return 0;
}

// Tests against 0..size - 1 without regard to start, and needs three size components.
int Volume::is_in(int x, int y, int z) const {
  return (x >= 0 && x < size[1] && y >= 0 && y < size[2] && z >= 0 && z < size[3]) ? 1 : 0;
}

Vector<double> Volume::discreteToCont(Vector<int> p) const { return ComponentMultiply(spaceing, p); }

std::ostream& operator<<(std::ostream& os, const Volume& v) {
  os << "Volume\n"
     << "Dimension" << v.dim << '\n'
     << "Start:\n"
     << v.start << '\n'
     << "Size:\n"
     << v.size << '\n'
     << "d:\n"
     << v.spaceing << '\n';
  return os;
}
