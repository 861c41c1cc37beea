#pragma once

#include <ostream>

#include "core/array.h"
#include "volume/datacube.h"

// Mean, extremes and standard deviation of one cube, of one z-slice, and the
// mean over a box around a voxel. Reads the cube on every call; caches nothing.
class Statistic {
 public:
  DataCube* cube;  // not owned

  explicit Statistic(DataCube* cube);
  ~Statistic() = default;

  double meanValue();
  float maxValue();
  float minValue();
  double standardDeviation();

  // Slice z of a 3-D cube (x outer, y inner); a 2-D cube answers with the
  // whole-cube value. A slice outside the cube reads nothing and gives 0.
  double meanValue(int z);
  float maxValue(int z);
  float minValue(int z);
  double standardDeviation(int z);

  // Mean over centre - half .. centre + half per axis (bounds included).
  // Voxels outside the cube count as 0, so the divisor is always the full box.
  double meanValue(Vector<int>& centre, Vector<int>& half);
  double meanValue(int x, int y, int z, int hx, int hy, int hz) const;

 private:
  bool HasSlice(int z) const;
};

std::ostream& operator<<(std::ostream& os, Statistic& s);
