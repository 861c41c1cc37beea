#include "tree/compartment.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

struct BallFrame {
  int mx, my, mz;  // centre voxel, absolute
  double bound;    // length of the cube's size vector
  double sx, sy, sz;
};

}  // namespace

static BallFrame Frame(const Compartment& c) {
  BallFrame f;
  const DataCube& cube = *c.cube;
  f.mx = c.start[1] + c.size[1] / 2;
  f.my = c.dim >= 2 ? c.start[2] + c.size[2] / 2 : 0;
  f.mz = c.dim >= 3 ? c.start[3] + c.size[3] / 2 : 0;
  double b2 = 0;
  for (int a = 1; a <= cube.dim && a <= 3; ++a) b2 += static_cast<double>(cube.size[a]) * cube.size[a];
  f.bound = std::sqrt(b2);
  f.sx = cube.dim >= 1 ? cube.spaceing[1] : 0;
  f.sy = cube.dim >= 2 ? cube.spaceing[2] : 0;
  f.sz = cube.dim >= 3 ? cube.spaceing[3] : 0;
  return f;
}

double Compartment::CalculateRadius(double threshold, int method) {
  if (method == 2) return BigestBallAroundBeginningWithHugeBall(threshold);
  if (method != 1) std::cerr << "Wrong parameter, calculate radius with method (1)";
  return BigestBallAroundBeginningWithSmallBall(threshold);
}

// A voxel outside the cube counts as below the threshold: it reads 0, and
// with a threshold at or below 0 the ball must still stop at the cube's edge.
double Compartment::BigestBallAroundBeginningWithSmallBall(double threshold) {
  const BallFrame f = Frame(*this);
  const int cubeDim = cube->dim;
  const double h = 0.5 * std::min(f.sx, std::min(cubeDim >= 2 ? f.sy : f.sx, cubeDim >= 3 ? f.sz : f.sx));
  const bool flat = cubeDim < 3;  // a plane: the ball is a disc
  const bool scaled = !flat && f.sx > 0 && f.sy > 0 && f.sz > 0;
  double radius = 0, candidate = 0;
  // Ball i - 1 lies inside ball i and has passed already, so each round
  // tests only the offsets new to it; the result does not depend on order.
  for (int i = 0; i < f.bound; ++i) {
    const double outer = static_cast<double>(i) * i;
    const double inner = static_cast<double>(i - 1) * (i - 1);
    for (int dx = -i; dx <= i; ++dx) {
      for (int dy = -i; dy <= i; ++dy) {
        int loZ = 0, hiZ = flat ? 0 : i;
        if (scaled) {
          const double base = (dx * f.sx) * (dx * f.sx) + (dy * f.sy) * (dy * f.sy);
          if (base > outer * (1 + 1e-9) + 1e-9) continue;
          hiZ = std::min(i, static_cast<int>(std::sqrt(std::max(0.0, outer - base)) / f.sz) + 1);
          if (i > 0 && inner - base > 0)
            loZ = std::max(0, static_cast<int>(std::sqrt(inner - base) / f.sz) - 1);
        }
        for (int az = loZ; az <= hiZ; ++az) {
          for (int sign = 0; sign < 2; ++sign) {
            if (sign == 1 && az == 0) break;
            const int dz = sign == 0 ? az : -az;
            const double d = CubeNorm(*cube, dx, dy, dz);
            if (!(d * d <= outer)) continue;
            if (i > 0 && d * d <= inner) continue;
            const float* v = CubeVoxel(f.mx + dx, f.my + dy, f.mz + dz);
            if (v == nullptr || *v < threshold) return radius;
            if (d >= candidate) candidate = d < 1e-10 ? h : d;
          }
        }
      }
    }
    radius = candidate;
  }
  return radius;
}

double Compartment::BigestBallAroundBeginningWithHugeBall(double threshold) {
  const BallFrame f = Frame(*this);
  const int zReach = cube->dim >= 3 ? 1 : 0;  // a plane has no z offsets
  auto below = [&](int dx, int dy, int dz) {
    const float* v = CubeVoxel(f.mx + dx, f.my + dy, f.mz + dz);
    return v == nullptr || *v < threshold;
  };
  int R = static_cast<int>(f.bound);
  for (int i = 0; i < f.bound; ++i)
    if (below(i, 0, 0)) {
      R = static_cast<int>(CubeNorm(*cube, i, 0, 0));
      break;
    }
  for (int i = 0; i < f.bound; ++i)
    if (below(0, i, 0)) {
      const int r = static_cast<int>(CubeNorm(*cube, 0, i, 0));
      if (r < R) R = r;
      break;
    }
  for (int i = 0; zReach != 0 && i < f.bound; ++i)
    if (below(0, 0, i)) {
      const int r = static_cast<int>(CubeNorm(*cube, 0, 0, i));
      if (r < R) R = r;
      break;
    }
  R = R + 1;
  while (R >= 0) {
    double best = 0;
    bool failed = false;
    const double r2 = static_cast<double>(R) * R;
    for (int dx = -R; dx <= R && !failed; ++dx)
      for (int dy = -R; dy <= R && !failed; ++dy)
        for (int dz = -R * zReach; dz <= R * zReach; ++dz) {
          const double d = CubeNorm(*cube, dx, dy, dz);
          if (!(d * d <= r2)) continue;
          if (below(dx, dy, dz)) {
            failed = true;
            break;
          }
          if (d > best) best = d;
        }
    if (!failed) return best;
    --R;
  }
  return 0;
}
