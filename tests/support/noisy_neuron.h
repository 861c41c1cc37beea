#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "filter/filter_options.h"
#include "tests/support/new_cube.h"
#include "tests/support/synthetic_neuron.h"
#include "tree/multi_compartment_list.h"
#include "volume/datacube.h"

// A stack as a two-photon microscope records a single neuron: a bright cell
// body, faint dendrites one or two voxels thick broken by short gaps, and
// noise over a background that is not black.
struct NoisyNeuron {
  int sx, sy, sz;
  double body[3];
  double bodyRadius;
  std::vector<Rod> dendrites;  // each from the body out to its free end
  std::vector<double> gaps;    // where each dendrite is broken, as a fraction of its length
  int gapLength;               // voxels left out at each gap
  float background, dendrite, noise;
  uint32_t seed;
};

// Dendrites of radius 0.6 are one voxel thick, of radius 1.0 two to three.
inline NoisyNeuron SmallNoisyNeuron() {
  NoisyNeuron n{96, 96, 16, {48, 48, 8}, 6, {}, {0.45, 0.7}, 1, 0.12f, 0.45f, 0.1f, 7};
  n.dendrites = {{48, 48, 8, 92, 48, 8, 1.0}, {48, 48, 8, 4, 46, 8, 0.6}, {48, 48, 8, 48, 92, 9, 0.8}};
  return n;
}

inline std::unique_ptr<DataCube> PaintNoisyNeuron(const NoisyNeuron& n) {
  std::unique_ptr<DataCube> cube = NewCube(n.sx, n.sy, n.sz);
  for (int i = 0; i < cube->NrOfElements(); ++i) cube->data[i] = n.background;
  for (const Rod& d : n.dendrites) {
    const double dx = d.x1 - d.x0, dy = d.y1 - d.y0, dz = d.z1 - d.z0;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Pieces between the gaps, each painted as a rod of its own.
    double from = 0;
    std::vector<double> cuts = n.gaps;
    cuts.push_back(1.0);
    for (double cut : cuts) {
      // The balls reach `radius` beyond a piece's ends: stop short by that.
      const double half = (0.5 * n.gapLength + d.radius) / length;
      const double to = cut < 1.0 ? cut - half : 1.0;
      const double next = cut + half;
      for (double t = from; t <= to; t += 0.25 / length) {
        const double x = d.x0 + t * dx, y = d.y0 + t * dy, z = d.z0 + t * dz;
        PaintBall(*cube, x, y, z, d.radius, n.dendrite);
      }
      from = next;
    }
  }
  PaintBall(*cube, n.body[0], n.body[1], n.body[2], n.bodyRadius, 1.0f);
  AddNoise(*cube, n.noise, n.seed);
  return cube;
}

// A noisy neuron of any size: a cell body in the middle, four dendrites of
// falling radius on a faint background, uniform noise; the same size gives
// the same voxels.
inline void MakeNoisyNeuron(DataCube& c, int nx, int ny, int nz) {
  SizeCube(c, nx, ny, nz);
  c.SetAll(0.1f);
  const double cx = nx / 2.0, cy = ny / 2.0, cz = nz / 2.0;
  const double r = (nz < nx ? nz : nx) / 6.0;
  PaintBall(c, cx, cy, cz, r, 0.9f);
  const Rod rods[] = {
      {cx, cy, cz, 2.0, cy + 3.0, cz, r / 3.0},
      {cx, cy, cz, nx - 3.0, ny - 5.0, cz + r, r / 4.0},
      {cx, cy, cz, cx + 7.0, 2.0, nz - 3.0, r / 5.0},
      {cx, cy, cz, 6.0, ny - 3.0, 2.0, r / 6.0 + 1.0},
  };
  for (const Rod& rod : rods) PaintRod(c, rod, 0.8f);
  AddNoise(c, 0.15f, 2027u);
}

// The block-wise filter as the filter stages run it: split until the
// largest edge of the first block is below 100 voxels, at most ten times,
// then filter the finest level. The filter's output lines are dropped.
inline int FilterBlockwise(DataCube& c, FilterOptions options) {
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  int code;
  {
    MultiCompartmentList blocks(&c);
    int splits = 0, edge = 0;
    do {
      edge = blocks.createNextLevelSmart();
      ++splits;
    } while (edge >= 100 && splits < 10);
    code = blocks.filter(options);
  }
  std::cout.rdbuf(old);
  return code;
}
