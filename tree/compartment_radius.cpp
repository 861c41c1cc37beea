#include "tree/compartment_radius.h"

#include "tree/compartment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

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

namespace {

// The small ball's offsets grouped by shell: shell i holds the offsets of ball
// i (in [-i, i]^3 with d^2 <= i^2) that ball i - 1 lacks, in the order the
// growth visits them. Each shell either
// fails at some voxel or passes whole, so the radius reached after a shell
// depends only on the spacing: it is stored with the shell, and growing a ball
// is a pass over voxel offsets. Shells are added as balls grow; the table is
// kept for the next compartment of a cube with the same size and spacing.
struct BallOffset {
  // Voxel index step in the cube; exact for every offset of a shell that
  // lies in a cube of fewer than 2^31 voxels, the only ones it is read for.
  int32_t delta;
  int32_t dx, dy, dz;
};

class BallTable {
 public:
  // Prepares the table for a cube; a cube of another size or spacing starts
  // a new one.
  void Use(const DataCube& cube, const BallFrame& f) {
    const int dim = cube.dim;
    const long cx = cube.size[1];
    const long cy = dim >= 2 ? cube.size[2] : 1;
    if (valid_ && dim == dim_ && cx == cx_ && cy == cy_ && f.sx == sx_ && f.sy == sy_ &&
        f.sz == sz_)
      return;
    valid_ = true;
    dim_ = dim;
    cx_ = cx;
    cy_ = cy;
    sx_ = f.sx;
    sy_ = f.sy;
    sz_ = f.sz;
    h_ = 0.5 * std::min(f.sx, std::min(dim >= 2 ? f.sy : f.sx, dim >= 3 ? f.sz : f.sx));
    offsets_.clear();
    shells_.clear();
    candidate_ = 0;
  }

  int Shells() const { return static_cast<int>(shells_.size()); }

  // Adds shells up to i.
  void Reach(const DataCube& cube, int i) {
    while (Shells() <= i) AddShell(cube);
  }

  struct Shell {
    size_t begin, end;     // entries of offsets_
    int reachX, reachY, reachZ;  // largest |dx|, |dy|, |dz| of the shell
    double radius;         // radius once the shell has passed
  };
  const Shell& shell(int i) const { return shells_[i]; }
  const BallOffset* offsets() const { return offsets_.data(); }

 private:
  // Same visiting order and candidate rule as a scan over the new offsets of
  // the shell; the z range is cut to the offsets that can lie in the shell.
  void AddShell(const DataCube& cube) {
    const int i = Shells();
    Shell s{offsets_.size(), 0, 0, 0, 0, 0};
    const bool flat = dim_ < 3;  // a plane: the ball is a disc
    const bool scaled = !flat && sx_ > 0 && sy_ > 0 && sz_ > 0;
    const double outer = static_cast<double>(i) * i;
    const double inner = static_cast<double>(i - 1) * (i - 1);
    for (int dx = -i; dx <= i; ++dx) {
      for (int dy = -i; dy <= i; ++dy) {
        int loZ = 0, hiZ = flat ? 0 : i;
        if (scaled) {
          const double base = (dx * sx_) * (dx * sx_) + (dy * sy_) * (dy * sy_);
          if (base > outer * (1 + 1e-9) + 1e-9) continue;
          // Cut in doubles first: with a fine z spacing the quotients pass
          // the range of int.
          const double top = std::sqrt(std::max(0.0, outer - base)) / sz_;
          hiZ = top >= i ? i : static_cast<int>(top) + 1;
          if (i > 0 && inner - base > 0 && std::abs(dx) < i && std::abs(dy) < i) {
            // az = i lies outside ball i - 1's box whatever its distance.
            const double bottom = std::sqrt(inner - base) / sz_;
            loZ = bottom >= i + 1 ? i : std::max(0, static_cast<int>(bottom) - 1);
          }
        }
        for (int az = loZ; az <= hiZ; ++az) {
          for (int sign = 0; sign < 2; ++sign) {
            if (sign == 1 && az == 0) break;
            const int dz = sign == 0 ? az : -az;
            const double d = CubeNorm(cube, dx, dy, dz);
            if (!(d * d <= outer)) continue;
            // Ball i - 1 holds the offsets of [-(i-1), i-1]^3 within its
            // radius; with a spacing below 1 the box, not the radius, is
            // what leaves out the others.
            if (i > 0 && d * d <= inner && std::abs(dx) < i && std::abs(dy) < i && az < i) continue;
            const long delta = (static_cast<long>(dz) * cy_ + dy) * cx_ + dx;
            const bool fits = delta >= INT32_MIN && delta <= INT32_MAX;
            offsets_.push_back(BallOffset{fits ? static_cast<int32_t>(delta) : 0, dx, dy, dz});
            s.reachX = std::max(s.reachX, std::abs(dx));
            s.reachY = std::max(s.reachY, std::abs(dy));
            s.reachZ = std::max(s.reachZ, std::abs(dz));
            if (d >= candidate_) candidate_ = d < 1e-10 ? h_ : d;
          }
        }
      }
    }
    s.end = offsets_.size();
    s.radius = candidate_;
    shells_.push_back(s);
  }

  bool valid_ = false;
  int dim_ = 0;
  long cx_ = 0, cy_ = 0;
  double sx_ = 0, sy_ = 0, sz_ = 0, h_ = 0;
  double candidate_ = 0;
  std::vector<BallOffset> offsets_;
  std::vector<Shell> shells_;
};

// Kept for the next compartment: the cell body asks for thousands of balls.
thread_local BallTable table;

}  // namespace

void ReleaseBallTable() { table = BallTable(); }

// A voxel outside the cube counts as below the threshold: it reads 0, and
// with a threshold at or below 0 the ball must still stop at the cube's edge.
double Compartment::BigestBallAroundBeginningWithSmallBall(double threshold) {
  const BallFrame f = Frame(*this);
  if (cube->data == nullptr) return 0;
  table.Use(*cube, f);
  const long cx = cube->size[1];
  const long cy = cube->dim >= 2 ? cube->size[2] : 1;
  const long cz = cube->dim >= 3 ? cube->size[3] : 1;
  const float* data = cube->data;
  // Shells inside a cube of 2^31 voxels or more take the checked way.
  const bool narrow = static_cast<double>(cx) * cy * cz < 2147483648.0;
  const bool centreInside = narrow && f.mx >= 0 && f.my >= 0 && f.mz >= 0 && f.mx < cx &&
                            f.my < cy && f.mz < cz;
  const long centre = (static_cast<long>(f.mz) * cy + f.my) * cx + f.mx;
  double radius = 0;
  for (int i = 0; i < f.bound; ++i) {
    table.Reach(*cube, i);
    const BallTable::Shell& s = table.shell(i);
    const BallOffset* o = table.offsets();
    if (centreInside && f.mx - s.reachX >= 0 && f.mx + s.reachX < cx && f.my - s.reachY >= 0 &&
        f.my + s.reachY < cy && f.mz - s.reachZ >= 0 && f.mz + s.reachZ < cz) {
      // The whole shell lies in the cube.
      for (size_t k = s.begin; k < s.end; ++k)
        if (data[centre + o[k].delta] < threshold) return radius;
    } else {
      for (size_t k = s.begin; k < s.end; ++k) {
        const float* v = CubeVoxel(f.mx + o[k].dx, f.my + o[k].dy, f.mz + o[k].dz);
        if (v == nullptr || *v < threshold) return radius;
      }
    }
    radius = s.radius;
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
