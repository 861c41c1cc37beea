#include "segmentation/interpolation.h"

#include <iostream>
#include <vector>

namespace {

// Corner positions of a cell as multiples of the step, corners 1..8.
const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

double Weight(int corner, double u, double v, double w) {
  const double fu = kCorner[corner][0] ? u : 1 - u;
  const double fv = kCorner[corner][1] ? v : 1 - v;
  const double fw = kCorner[corner][2] ? w : 1 - w;
  return fu * fv * fw;
}

// Per coordinate of one axis: the cell base, the offset in the cell and the
// far sample, which falls back to the base where it lies outside the cube.
struct AxisCells {
  std::vector<long> base;
  std::vector<long> far;
  std::vector<int> offset;
};

void BuildAxis(int size, int h, long stride, AxisCells& a) {
  a.base.resize(size);
  a.far.resize(size);
  a.offset.resize(size);
  for (int c = 0; c < size; ++c) {
    const int b = (c / h) * h;
    a.base[c] = b * stride;
    a.far[c] = (b + h >= size ? b : b + h) * stride;
    a.offset[c] = c - b;
  }
}

}  // namespace

interpolation::interpolation(Vector<int> w, DataCube* c) : cube(c), window(3) {
  for (int i = 1; i <= 3; ++i) window[i] = i <= w.length ? w[i] : 0;
}

double interpolation::phi(int corner, int i, int j, int k, Vector<int> w) {
  if (corner < 1 || corner > 8) return -1.0;
  return Weight(corner - 1, i / (0.5 * w[1]), j / (0.5 * w[2]), k / (0.5 * w[3]));
}

int interpolation::interpolateDataCube() {
  if (cube == nullptr || cube->dim != 3 || cube->size.length < 3 || cube->data == nullptr) {
    std::cerr << "interpolation: the field must be a 3-D cube\n";
    return 1;
  }
  const int hx = window[1] / 2;
  const int hy = window[2] / 2;
  const int hz = window[3] / 2;
  if (hx < 1 || hy < 1 || hz < 1) {
    std::cerr << "interpolation: every window edge must be at least 2\n";
    return 1;
  }
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  if (sx <= 0 || sy <= 0 || sz <= 0) return 0;

  // Weights of the eight corners for every offset in a cell, computed once.
  const double dx = 0.5 * window[1];
  const double dy = 0.5 * window[2];
  const double dz = 0.5 * window[3];
  std::vector<double> weight(static_cast<size_t>(hx) * hy * hz * 8);
  for (int i = 0; i < hx; ++i)
    for (int j = 0; j < hy; ++j)
      for (int k = 0; k < hz; ++k)
        for (int c = 0; c < 8; ++c)
          weight[((static_cast<size_t>(k) * hy + j) * hx + i) * 8 + c] =
              Weight(c, i / dx, j / dy, k / dz);

  AxisCells ax, ay, az;
  BuildAxis(sx, hx, 1, ax);
  BuildAxis(sy, hy, sx, ay);
  BuildAxis(sz, hz, static_cast<long>(sx) * sy, az);

  // Only sample points are read as corners and each keeps its value (weight
  // 1 at corner 1), so the voxels can be overwritten in any order.
  float* d = cube->data;
  for (int z = 0; z < sz; ++z) {
    const long z0 = az.base[z];
    const long z1 = az.far[z];
    for (int y = 0; y < sy; ++y) {
      const long y0 = ay.base[y];
      const long y1 = ay.far[y];
      float* row = d + z * static_cast<long>(sx) * sy + static_cast<long>(y) * sx;
      const double* wyz =
          &weight[((static_cast<size_t>(az.offset[z]) * hy + ay.offset[y]) * hx) * 8];
      for (int x = 0; x < sx; ++x) {
        const long x0 = ax.base[x];
        const long x1 = ax.far[x];
        const double* w = wyz + static_cast<size_t>(ax.offset[x]) * 8;
        double value = w[0] * d[x0 + y0 + z0];
        value += w[1] * d[x1 + y0 + z0];
        value += w[2] * d[x1 + y1 + z0];
        value += w[3] * d[x0 + y1 + z0];
        value += w[4] * d[x0 + y0 + z1];
        value += w[5] * d[x1 + y0 + z1];
        value += w[6] * d[x1 + y1 + z1];
        value += w[7] * d[x0 + y1 + z1];
        row[x] = static_cast<float>(value);
      }
    }
  }
  return 0;
}
