#pragma once

#include "core/array.h"
#include "volume/datacube.h"

// Completes a field known only at the voxels whose coordinates are multiples
// of the sample step h = window / 2 per axis: every other voxel becomes the
// trilinear interpolation of the eight sample points of its grid cell; past
// the last sample point of an axis the field is held constant along it.
class interpolation {
 public:
  DataCube* cube;  // not owned
  Vector<int> window;

  interpolation(Vector<int> window, DataCube* cube);
  ~interpolation() = default;

  // 0, or 1 when the cube is not a 3-D cube or a window edge is below 2.
  int interpolateDataCube();

  // Weight of corner 1..8 at offsets (i, j, k) of its cell; -1 for another corner.
  double phi(int corner, int i, int j, int k, Vector<int> window);
};
