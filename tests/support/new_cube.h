#pragma once

#include <memory>

#include "tests/support/vectors.h"
#include "volume/datacube.h"

// Makes c, a cube without voxels yet of any dimension, a 3-D cube of the
// given size and spacing, start 0 and every voxel 0; returns MallocCube's code.
inline int SizeCube(DataCube& c, int sx, int sy, int sz, double dx = 1.0, double dy = 1.0,
                    double dz = 1.0) {
  Vector<int> size = Vec(sx, sy, sz);
  Vector<double> spaceing = VecD(dx, dy, dz);
  c.SetCubeSizeAndSpaceing(size, spaceing);
  c.start.Reset(3);
  return c.MallocCube();
}

// An owned 3-D cube of the given size and spacing, every voxel 0, start 0.
inline std::unique_ptr<DataCube> NewCube(int sx, int sy, int sz, double dx = 1.0, double dy = 1.0,
                                         double dz = 1.0) {
  std::unique_ptr<DataCube> cube(new DataCube(3));
  SizeCube(*cube, sx, sy, sz, dx, dy, dz);
  return cube;
}
