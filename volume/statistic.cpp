/*
 * Computes mean, extremes and standard deviation directly from a cube's float array, for the whole
 * cube, one z slice or a box of voxels. The slice methods hand 2-D cubes to the whole-cube
 * versions and check HasSlice before touching memory. Both deviations call the matching mean first
 * and then pass over the voxels again. Empty cubes and missing slices give 0, which cannot be told
 * from a real result of 0.
 */
#include "volume/statistic.h"

#include <cmath>

// The pointer is stored and used without a null check, so the cube must exist for as long as this
// object is used.
Statistic::Statistic(DataCube* c) : cube(c) {}

double Statistic::meanValue() {
  const int n = cube->NrOfElements();
  if (n <= 0) return 0;
  const float* d = cube->data;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += d[i];
  return sum / n;
}

float Statistic::maxValue() {
  const int n = cube->NrOfElements();
  if (n <= 0) return 0;
  const float* d = cube->data;
  // Starting from the first voxel instead of 0 gives the right maximum for a cube with only
  // negative values.
  float m = d[0];
  for (int i = 1; i < n; ++i)
    if (d[i] > m) m = d[i];
  return m;
}

float Statistic::minValue() {
  const int n = cube->NrOfElements();
  if (n <= 0) return 0;
  const float* d = cube->data;
  float m = d[0];
  for (int i = 1; i < n; ++i)
    if (d[i] < m) m = d[i];
  return m;
}

double Statistic::standardDeviation() {
  const int n = cube->NrOfElements();
  if (n <= 0) return 0;
  const double mean = meanValue();
  const float* d = cube->data;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double diff = d[i] - mean;
    sum += diff * diff;
  }
  // Divides by n, not n - 1: voxels 1 and 3 have mean 2 and squared differences adding up to 2,
  // which gives a deviation of 1.
  return std::sqrt(sum / n);
}

bool Statistic::HasSlice(int z) const {
  // The dimension is tested first, so size[3] is read only for a 3-D cube. Positive x and y sizes
  // guarantee that slice[0] exists and that the mean's divisor is not zero.
  return cube->dim == 3 && z >= 0 && z < cube->size[3] && cube->size[1] > 0 && cube->size[2] > 0;
}

double Statistic::meanValue(int z) {
  if (cube->dim == 2) return meanValue();
  if (!HasSlice(z)) return 0;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  // Slices lie one after another, sx*sy voxels each: with sx = 4 and sy = 3, slice 2 starts at
  // voxel 24.
  const float* slice = cube->data + static_cast<long>(z) * sx * sy;
  double sum = 0;
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y) sum += slice[x + y * sx];
  // The cast makes the product a double, so large slices do not overflow int.
  return sum / (static_cast<double>(sx) * sy);
}

float Statistic::maxValue(int z) {
  if (cube->dim == 2) return maxValue();
  if (!HasSlice(z)) return 0;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const float* slice = cube->data + static_cast<long>(z) * sx * sy;
  float m = slice[0];
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y)
      if (slice[x + y * sx] > m) m = slice[x + y * sx];
  return m;
}

float Statistic::minValue(int z) {
  if (cube->dim == 2) return minValue();
  if (!HasSlice(z)) return 0;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const float* slice = cube->data + static_cast<long>(z) * sx * sy;
  float m = slice[0];
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y)
      if (slice[x + y * sx] < m) m = slice[x + y * sx];
  return m;
}

double Statistic::standardDeviation(int z) {
  if (cube->dim == 2) return standardDeviation();
  if (!HasSlice(z)) return 0;
  const double mean = meanValue(z);
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const float* slice = cube->data + static_cast<long>(z) * sx * sy;
  double sum = 0;
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y) {
      const double diff = slice[x + y * sx] - mean;
      sum += diff * diff;
    }
  return std::sqrt(sum / (static_cast<double>(sx) * sy));
}

// Unpacks the vectors for the version below; half holds the reach on either side of the centre,
// not the box's full width.
double Statistic::meanValue(Vector<int>& centre, Vector<int>& half) {
  return meanValue(centre[1], centre[2], centre[3], half[1], half[2], half[3]);
}

double Statistic::meanValue(int x, int y, int z, int hx, int hy, int hz) const {
  // A box of half widths 1, 1, 1 has 27 voxels. Centred on the corner (0, 0, 0) of a cube of ones,
  // 8 of them lie inside and the mean is 8/27.
  const double divisor = static_cast<double>(2 * hx + 1) * (2 * hy + 1) * (2 * hz + 1);
  double sum = 0;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  // A box wholly inside the cube can be read through row pointers without a check per voxel. For a
  // cube that is not 3-D neither branch runs and the result is 0.
  const bool inside = cube->dim == 3 && x - hx >= 0 && x + hx < sx && y - hy >= 0 &&
                      y + hy < sy && z - hz >= 0 && z + hz < cube->size[3];
  if (inside) {
    // Same order as the checked loop below, so both give the same sum.
    const long plane = static_cast<long>(sx) * sy;
    for (int k = z - hz; k <= z + hz; ++k)
      for (int j = y - hy; j <= y + hy; ++j) {
        const float* row = cube->data + k * plane + static_cast<long>(j) * sx;
        for (int i = x - hx; i <= x + hx; ++i) sum += row[i];
      }
  } else if (cube->dim == 3) {
    for (int k = z - hz; k <= z + hz; ++k)
      for (int j = y - hy; j <= y + hy; ++j)
        for (int i = x - hx; i <= x + hx; ++i) sum += cube->GetData(i, j, k);
  }
  return sum / divisor;
}

// The parameter is not const because the statistics methods called here are not. Printing passes
// over the voxels five times, since standardDeviation computes the mean again.
std::ostream& operator<<(std::ostream& os, Statistic& s) {
  os << "Statistic\n"
     << "MaxValue:" << static_cast<double>(s.maxValue()) << '\n'
     << "MinValue:" << static_cast<double>(s.minValue()) << '\n'
     << "MeanValue:" << s.meanValue() << '\n'
     << "StandardDeviationd:" << s.standardDeviation() << '\n';
  return os;
}
