#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/noisy_neuron.h"
#include "tests/support/sparse_neuron.h"
#include "tests/support/tree_score.h"
#include "volume/datacube.h"

// The stacks the road's options were measured on, of both kinds: sparse
// (background removed, faint broken fibres of wandering brightness) and
// noisy (a grey background with noise, dendrites of even brightness), at a
// few sizes and seeds, with the cell body inside and at the first slice.

struct RoadStackSpec {
  const char* name;
  bool sparse;
  int sx, sy, sz;
  uint32_t seed;
  bool bodyAtFace;
};

const RoadStackSpec kRoadStacks[] = {
    {"sparse-100-in", true, 100, 100, 30, 1, false},
    {"sparse-100-face", true, 100, 100, 30, 2, true},
    {"sparse-200-in", true, 200, 200, 60, 3, false},
    {"sparse-256-face", true, 256, 256, 64, 4, true},
    {"sparse-400-face", true, 400, 400, 120, 5, true},
    {"sparse-400-in", true, 400, 400, 120, 6, false},
    {"noisy-96-in", false, 96, 96, 16, 7, false},
    {"noisy-128-face", false, 128, 128, 32, 8, true},
    {"noisy-256-in", false, 256, 256, 64, 9, false},
    {"noisy-256-face", false, 256, 256, 64, 10, true},
};

// A stack as its user has it: the bytes cubepack reads, the size, the cell
// body's voxel and the tree it was painted from.
struct RoadStack {
  std::string bytes;
  int sx, sy, sz;
  int body[3];
  TrueTree tree;
};

// The voxels of a cube in 0..1 as bytes in the order cubepack reads.
inline std::string CubeAsCubepackBytes(const DataCube& c, int sx, int sy, int sz) {
  std::string out;
  out.reserve(static_cast<size_t>(sx) * sy * sz);
  for (int z = 0; z < sz; ++z)
    for (int y = sy - 1; y >= 0; --y)
      for (int x = 0; x < sx; ++x) {
        const double v = c.GetData(x, y, z);
        out.push_back(static_cast<char>(static_cast<unsigned char>(std::lround(255 * (v < 0 ? 0 : v > 1 ? 1 : v)))));
      }
  return out;
}

// A noisy neuron with three to six straight dendrites one to three voxels
// thick running from the body towards the sides, each broken twice.
inline NoisyNeuron NoisyRoadNeuron(const RoadStackSpec& s) {
  uint32_t r = s.seed * 747796405u + 2891336453u;
  auto uniform = [&r]() {
    r = r * 1664525u + 1013904223u;
    return (r >> 8) / 16777216.0;
  };
  const int small = s.sx < s.sy ? s.sx : s.sy;
  NoisyNeuron n{s.sx, s.sy, s.sz, {s.sx / 2.0, s.sy / 2.0, s.bodyAtFace ? 0.0 : s.sz / 2.0},
                small / 16.0, {}, {0.35, 0.7}, 1 + static_cast<int>(s.seed % 2), 0.12f, 0.45f,
                0.1f, s.seed};
  const int count = 3 + static_cast<int>(uniform() * 4);
  const double h0 = uniform() * 6.283;
  for (int k = 0; k < count; ++k) {
    const double h = h0 + 6.283 * k / count;
    const double len = small * (0.3 + 0.15 * uniform());
    const double zEnd = 2 + (s.sz - 5) * uniform();
    const double z0 = s.bodyAtFace ? 2.0 : n.body[2];
    n.dendrites.push_back({n.body[0], n.body[1], z0, n.body[0] + len * std::cos(h),
                           n.body[1] + len * std::sin(h), zEnd, 0.6 + 0.4 * uniform()});
  }
  return n;
}

// The centre lines of a noisy neuron's dendrites, from the body's rim out.
inline TrueTree NoisyNeuronTree(const NoisyNeuron& n) {
  TrueTree t{{n.body[0], n.body[1], n.body[2]}, n.bodyRadius, {}};
  for (const Rod& d : n.dendrites)
    t.fibres.push_back({{d.x0, d.y0, d.z0, d.radius}, {d.x1, d.y1, d.z1, d.radius}});
  return t;
}

inline RoadStack MakeRoadStack(const RoadStackSpec& s) {
  RoadStack out;
  out.sx = s.sx;
  out.sy = s.sy;
  out.sz = s.sz;
  if (s.sparse) {
    const SparseNeuron n = MakeSparseNeuron({s.sx, s.sy, s.sz, s.seed, s.bodyAtFace});
    out.bytes = n.CubepackBytes();
    out.tree = n.tree;
  } else {
    const NoisyNeuron n = NoisyRoadNeuron(s);
    out.bytes = CubeAsCubepackBytes(*PaintNoisyNeuron(n), s.sx, s.sy, s.sz);
    out.tree = NoisyNeuronTree(n);
  }
  for (int i = 0; i < 3; ++i) out.body[i] = static_cast<int>(std::lround(out.tree.body[i]));
  return out;
}
