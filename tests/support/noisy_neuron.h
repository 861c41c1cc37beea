#pragma once

#include <iostream>
#include <sstream>

#include "filter/filter_options.h"
#include "tests/support/new_cube.h"
#include "tests/support/synthetic_neuron.h"
#include "tree/multi_compartment_list.h"
#include "volume/datacube.h"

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
