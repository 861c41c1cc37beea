#pragma once

#include <functional>
#include <random>

#include "tests/support/new_cube.h"
#include "tests/support/vectors.h"
#include "volume/datacube.h"

// A 3-D cube with spacing 1 and the given start, every voxel 0; the caller
// deletes it.
inline DataCube* MakeCube(int sx, int sy, int sz, int startX = 0, int startY = 0, int startZ = 0) {
  DataCube* c = NewCube(sx, sy, sz).release();
  c->start[1] = startX;
  c->start[2] = startY;
  c->start[3] = startZ;
  return c;
}

// Sets every voxel to f(x, y, z).
inline void Fill(DataCube* c, const std::function<float(int, int, int)>& f) {
  for (int z = 0; z < c->size[3]; ++z)
    for (int y = 0; y < c->size[2]; ++y)
      for (int x = 0; x < c->size[1]; ++x) (*c)(x, y, z) = f(x, y, z);
}

// Every voxel uniform in [0, 1), drawn in memory order from a generator
// seeded with seed.
inline void FillUniform(DataCube& c, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int i = 0; i < c.NrOfElements(); ++i) c.data[i] = u(gen);
}
