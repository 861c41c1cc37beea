#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tree_score.h"

// A stack as public two-photon and confocal stacks of single neurons come:
// the background removed before saving (exactly 0), a branching tree of
// curved fibres one to three voxels thick, blurred longer in z than in x
// and y, noise only where there is structure. The same options give the
// same bytes.
//
// Dim fibres (the default) are as real stacks are: bright at the cell body,
// dimmer with the distance from it along the tree, with dim stretches
// along each fibre and a faint glow around it, so that at a high threshold
// the tree falls apart into pieces that join as the threshold falls, and
// the structure grows steadily. Broken fibres keep their brightness
// wandering between about 20 and 200 at any distance and break at gaps of
// one or two voxels.
enum class SparseFibres { kDim, kBroken };

struct SparseNeuronOptions {
  int sx, sy, sz;
  uint32_t seed;
  bool bodyAtFace;  // the cell body's centre in the first slice, else inside
  SparseFibres fibres = SparseFibres::kDim;
};

struct SparseNeuron {
  int sx, sy, sz;
  std::vector<unsigned char> voxels;  // x fastest, then y, then z; y as in the volume
  TrueTree tree;
  std::vector<double> gapCentres;  // per fibre, where gaps are, as arc lengths; flattened
  std::vector<int> gapFibre;       // the fibre of each gap centre
  std::vector<int> gapLength;      // voxels left out at each gap

  // Where voxel (x, y, z) lies in voxels.
  size_t Index(int x, int y, int z) const {
    return static_cast<size_t>(x) + static_cast<size_t>(sx) * (y + static_cast<size_t>(sy) * z);
  }
  unsigned char At(int x, int y, int z) const { return voxels[Index(x, y, z)]; }
  // The bytes in the order cubepack reads: slice by slice, each from the
  // row y = sy - 1 down to 0.
  std::string CubepackBytes() const {
    std::string out;
    out.reserve(voxels.size());
    for (int z = 0; z < sz; ++z)
      for (int y = sy - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(&voxels[Index(0, y, z)]), sx);
    return out;
  }
  std::vector<std::string> SizeArgs() const {
    return {"-sx:" + std::to_string(sx), "-sy:" + std::to_string(sy), "-sz:" + std::to_string(sz)};
  }
  // The voxel of the cell body's centre as reconstructor's arguments.
  std::vector<std::string> BodyArgs() const {
    return {"-bx:" + std::to_string(static_cast<int>(std::lround(tree.body[0]))),
            "-by:" + std::to_string(static_cast<int>(std::lround(tree.body[1]))),
            "-bz:" + std::to_string(static_cast<int>(std::lround(tree.body[2])))};
  }
};

namespace sparse_neuron_detail {

class Random {
 public:
  explicit Random(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
  double Uniform() {  // in [0, 1)
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return (s_ >> 8) / 16777216.0;
  }
  double Between(double a, double b) { return a + (b - a) * Uniform(); }

 private:
  uint32_t s_;
};

// The dimmest a dim fibre gets: its centre line stays above the removed
// background under the noise.
constexpr double kDimmest = 20;
// A dim fibre's glow: its share of the fibre's brightness next to the tube
// and how fast it falls off.
constexpr double kGlow = 0.7, kGlowFall = 1.2;

struct Fibre {
  std::vector<TreePoint> line;  // one point per voxel of length
  std::vector<double> brightness;
  int depth;
  double fromBody;  // the length of the tree from the cell body to the first point
};

// Grows a curved fibre from a point: its heading turns a little at every
// step, its slope in z wanders, it ends four voxels before a side of the
// stack and turns back two slices before a face. A dim fibre's brightness
// draws from `shade`, so that both kinds of one seed grow the same tree.
inline Fibre Grow(Random& rnd, Random& shade, const SparseNeuronOptions& o, TreePoint from, double heading,
                  double length, double radius, int depth, double fromBody, double fading) {
  Fibre f{{from}, {}, depth, fromBody};
  double turn = 0;
  const double bend = rnd.Between(-0.006, 0.006);
  double zSlope = rnd.Between(-0.15, 0.15);
  TreePoint p = from;
  for (int i = 1; i < length; ++i) {
    turn = 0.85 * turn + bend + rnd.Between(-0.06, 0.06);
    heading += turn;
    zSlope = std::clamp(zSlope + rnd.Between(-0.03, 0.03), -0.25, 0.25);
    TreePoint q{p.x + std::cos(heading), p.y + std::sin(heading), p.z + zSlope, radius};
    const double margin = 4;
    if (q.x < margin || q.y < margin || q.x > o.sx - 1 - margin || q.y > o.sy - 1 - margin) break;
    if (q.z < 2 || q.z > o.sz - 3) {
      zSlope = -zSlope;
      q.z = std::clamp(q.z, 2.0, o.sz - 3.0);
    }
    f.line.push_back(q);
    p = q;
  }
  const double w1 = rnd.Between(25, 60), w2 = rnd.Between(8, 20);
  const double a1 = rnd.Between(0, 6.28), a2 = rnd.Between(0, 6.28);
  if (o.fibres == SparseFibres::kBroken) {
    // Brightness wandering between about 25 and 205: two slow waves.
    for (size_t i = 0; i < f.line.size(); ++i) {
      const double s = 0.65 * std::sin(i / w1 * 6.283 + a1) + 0.35 * std::sin(i / w2 * 6.283 + a2);
      f.brightness.push_back(115 + 90 * s);
    }
    return f;
  }
  // Fading with the length of the tree from the body, to a tenth at
  // `fading` voxels of it; between swellings every 8 to 20 voxels a fibre
  // is a third as bright as at them or less.
  const double start = shade.Between(170, 230);
  const double swell = shade.Between(8, 20), phase = shade.Between(0, 6.28);
  for (size_t i = 0; i < f.line.size(); ++i) {
    const double bump = std::pow(std::max(0.0, std::sin(i / swell * 6.283 + phase)), 3);
    const double s = 0.35 + 0.75 * bump + 0.15 * std::sin(i / w1 * 6.283 + a1) + 0.1 * std::sin(i / w2 * 6.283 + a2);
    const double b = start * std::pow(0.1, (fromBody + i) / fading) * s;
    f.brightness.push_back(std::max(b, kDimmest));
  }
  return f;
}

}  // namespace sparse_neuron_detail

inline SparseNeuron MakeSparseNeuron(const SparseNeuronOptions& o) {
  using namespace sparse_neuron_detail;
  Random rnd(o.seed), shade(o.seed + 7919u);
  SparseNeuron n{o.sx, o.sy, o.sz, std::vector<unsigned char>(static_cast<size_t>(o.sx) * o.sy * o.sz, 0), {}, {}, {}, {}};
  const int small = std::min(o.sx, o.sy);
  const double bodyRadius = std::clamp(small / 28.0, 3.5, 9.0);
  n.tree.bodyRadius = bodyRadius;
  n.tree.body[0] = std::round(o.sx * rnd.Between(0.4, 0.6));
  n.tree.body[1] = std::round(o.sy * rnd.Between(0.4, 0.6));
  n.tree.body[2] = o.bodyAtFace ? 0 : std::round(o.sz * rnd.Between(0.4, 0.6));

  // Primary fibres leave the body at its rim; branches leave a fibre part
  // way along and are thinner.
  std::vector<Fibre> fibres;
  const int primaries = 3 + static_cast<int>(rnd.Uniform() * 3);
  const double reachLength = small * 0.42;
  const double fading = 1.5 * reachLength;
  const double heading0 = rnd.Between(0, 6.283);
  for (int k = 0; k < primaries; ++k) {
    const double h = heading0 + 6.283 * k / primaries + rnd.Between(-0.3, 0.3);
    const double radius = k == 0 ? 1.2 : rnd.Between(0.6, 1.1);
    TreePoint start{n.tree.body[0] + bodyRadius * std::cos(h), n.tree.body[1] + bodyRadius * std::sin(h),
                    std::max(n.tree.body[2], 2.0), radius};
    fibres.push_back(Grow(rnd, shade, o, start, h, reachLength * rnd.Between(0.7, 1.0), radius, 0, 0, fading));
  }
  for (size_t f = 0; f < fibres.size(); ++f) {
    if (fibres[f].depth >= 2) continue;
    const Fibre parent = fibres[f];
    const int branches = fibres[f].depth == 0 ? 2 : 1;
    for (int b = 0; b < branches; ++b) {
      const size_t at = static_cast<size_t>(parent.line.size() * rnd.Between(0.25, 0.7));
      if (at < 8 || at + 8 >= parent.line.size()) continue;
      const TreePoint& p = parent.line[at];
      const TreePoint& q = parent.line[at - 1];
      const double side = rnd.Uniform() < 0.5 ? -1 : 1;
      const double h = std::atan2(p.y - q.y, p.x - q.x) + side * rnd.Between(0.5, 1.0);
      const double radius = std::max(0.5, p.r * rnd.Between(0.5, 0.8));
      Fibre child = Grow(rnd, shade, o, p, h, parent.line.size() * rnd.Between(0.35, 0.6), radius, parent.depth + 1,
                         parent.fromBody + at, fading);
      if (child.line.size() >= 10) fibres.push_back(child);
    }
  }

  // Sparse like the stacks it stands for: at most one voxel of centre line
  // per 2,500 voxels of stack, so that over 99 % of the voxels stay 0. The
  // latest branches go first, then the primary fibres are shortened.
  const double budget = 0.0004 * o.sx * o.sy * o.sz;
  auto total = [&]() {
    double t = 0;
    for (const Fibre& f : fibres) t += f.line.size();
    return t;
  };
  while (fibres.size() > static_cast<size_t>(primaries) && total() > budget) fibres.pop_back();
  if (total() > budget) {
    const double keep = budget / total();
    for (Fibre& f : fibres) {
      const size_t n = std::max<size_t>(10, static_cast<size_t>(f.line.size() * keep));
      if (n < f.line.size()) {
        f.line.resize(n);
        f.brightness.resize(n);
      }
    }
  }

  // Paint: a tube of the fibre's radius, blurred with 0.4 voxel in x and y
  // and 1.0 voxel in z; what falls below 15 was removed as background.
  // Dim fibres glow faintly up to 4 voxels beyond their tube in x and y and
  // 6 in z, falling off slowly, as out-of-focus light does. Gaps of one or
  // two voxels every 25 to 60 voxels along each broken fibre leave out the
  // samples that would reach into them.
  const bool dim = o.fibres == SparseFibres::kDim;
  const double sxy = 0.4, szz = 1.0;
  const double glowXY = dim ? 4 : 0, glowZ = dim ? 6 : 0;
  std::vector<float> paint(n.voxels.size(), 0.0f);
  auto paintPoint = [&](double cx, double cy, double cz, double r, double b, bool glow) {
    const double rx = r + std::max(2.5 * sxy, glow ? glowXY : 0), rz = r + std::max(2.5 * szz, glow ? glowZ : 0);
    for (int z = static_cast<int>(std::floor(cz - rz)); z <= cz + rz; ++z)
      for (int y = static_cast<int>(std::floor(cy - rx)); y <= cy + rx; ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= cx + rx; ++x) {
          if (x < 0 || y < 0 || z < 0 || x >= o.sx || y >= o.sy || z >= o.sz) continue;
          const double dxy = std::max(0.0, std::hypot(x - cx, y - cy) - r);
          const double dz = std::max(0.0, std::fabs(z - cz) - r);
          double v = b * std::exp(-dxy * dxy / (2 * sxy * sxy) - dz * dz / (2 * szz * szz));
          if (glow && dxy <= glowXY && dz <= glowZ) {
            const double rho = std::sqrt(dxy * dxy + dz * dz / (2.5 * 2.5));
            v = std::max(v, kGlow * b * std::pow(1 + rho / 0.5, -kGlowFall));
          }
          float& cell = paint[n.Index(x, y, z)];
          if (v > cell) cell = static_cast<float>(v);
        }
  };
  for (size_t f = 0; f < fibres.size(); ++f) {
    const Fibre& fb = fibres[f];
    std::vector<double> gaps;
    std::vector<int> widths;
    for (double s = rnd.Between(10, 25); !dim && s + 6 < fb.line.size(); s += rnd.Between(25, 60)) {
      gaps.push_back(s);
      widths.push_back(rnd.Uniform() < 0.5 ? 1 : 2);
      n.gapCentres.push_back(s);
      n.gapFibre.push_back(static_cast<int>(f));
      n.gapLength.push_back(widths.back());
    }
    for (size_t i = 0; i + 1 < fb.line.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        const double s = i + k / 4.0;
        const double t = k / 4.0;
        const TreePoint& a = fb.line[i];
        const TreePoint& b = fb.line[i + 1];
        bool inGap = false;
        for (size_t g = 0; g < gaps.size(); ++g)
          if (std::fabs(s - gaps[g]) < 0.5 * widths[g] + a.r + 0.5) inGap = true;
        if (inGap) continue;
        paintPoint(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.r,
                   fb.brightness[i] + t * (fb.brightness[i + 1] - fb.brightness[i]), dim);
      }
  }
  // The body without a glow: one would widen it over the fibres' first
  // voxels.
  paintPoint(n.tree.body[0], n.tree.body[1], n.tree.body[2], bodyRadius, 230, false);
  // A gap cuts through all that was painted there, the blur and what a
  // branch or crossing fibre put there included: a disc across the fibre
  // as thick as the gap, reaching 3 voxels beyond its radius.
  for (size_t g = 0; g < n.gapCentres.size(); ++g) {
    const std::vector<TreePoint>& line = fibres[n.gapFibre[g]].line;
    const size_t i = static_cast<size_t>(n.gapCentres[g]);
    const double t = n.gapCentres[g] - i;
    const TreePoint& a = line[i];
    const TreePoint& b = line[i + 1];
    const double cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len, uz = (b.z - a.z) / len;
    // As thick as no path of voxels that touch at a corner crosses it.
    const double halfWidth = 0.5 * n.gapLength[g] * (std::fabs(ux) + std::fabs(uy) + std::fabs(uz));
    const int reach = 6;
    for (int z = static_cast<int>(cz) - reach; z <= cz + reach; ++z)
      for (int y = static_cast<int>(cy) - reach; y <= cy + reach; ++y)
        for (int x = static_cast<int>(cx) - reach; x <= cx + reach; ++x) {
          if (x < 0 || y < 0 || z < 0 || x >= o.sx || y >= o.sy || z >= o.sz) continue;
          const double ex = x - cx, ey = y - cy, ez = z - cz;
          const double along = ex * ux + ey * uy + ez * uz;
          const double across2 = ex * ex + ey * ey + ez * ez - along * along;
          if (std::fabs(along) <= halfWidth && across2 <= (a.r + 3) * (a.r + 3))
            paint[n.Index(x, y, z)] = 0;
        }
  }

  // Noise of +-15 % on the structure only; the removed background stays 0.
  for (size_t i = 0; i < paint.size(); ++i) {
    if (paint[i] < 15) continue;
    const double v = paint[i] * (1 + rnd.Between(-0.15, 0.15));
    n.voxels[i] = static_cast<unsigned char>(std::clamp(std::lround(v), 1L, 255L));
  }
  for (const Fibre& fb : fibres) n.tree.fibres.push_back(fb.line);
  return n;
}
