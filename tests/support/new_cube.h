#pragma once

#include <memory>

#include "tests/support/vectors.h"
#include "volume/datacube.h"

// An owned 3-D cube of the given size and spacing, every voxel 0, start 0.
inline std::unique_ptr<DataCube> NewCube(int sx, int sy, int sz, double dx = 1.0, double dy = 1.0,
                                         double dz = 1.0) {
  std::unique_ptr<DataCube> cube(new DataCube(3));
  Vector<int> size = Vec(sx, sy, sz);
  Vector<double> spaceing = VecD(dx, dy, dz);
  cube->SetCubeSizeAndSpaceing(size, spaceing);
  cube->MallocCube();
  return cube;
}
