#include "filter/neigbour.h"

const int kNeigbourOffset[27][3] = {
    {0, 1, 1},   {0, -1, 1},  {1, 1, 1},   {1, 0, 1},    {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
    {1, -1, 1},  {0, 0, 1},   {0, 0, 0},   {1, 0, 0},    {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},
    {-1, 1, 0},  {-1, -1, 0}, {1, -1, 0},  {0, 1, 0},    {1, 0, -1},  {1, 1, -1},  {0, -1, -1},
    {-1, 0, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1},  {0, 0, -1},
};

float GetNeigbourOfVoxelNr(Neigbour n, Vector<int> position, DataCube* cube) {
  if (n < 0 || n > 26) return -1.0f;
  return cube->GetData(position[1] + kNeigbourOffset[n][0], position[2] + kNeigbourOffset[n][1],
                       position[3] + kNeigbourOffset[n][2]);
}

void NeigbourIndexOffsets(const DataCube& cube, long offsets[27]) {
  const long sx = cube.size[1];
  const long plane = sx * cube.size[2];
  for (int n = 0; n < 27; ++n)
    offsets[n] =
        kNeigbourOffset[n][0] + kNeigbourOffset[n][1] * sx + kNeigbourOffset[n][2] * plane;
}

namespace {

const int kBoxHalfX = 2;
const int kBoxHalfY = 2;
const double kBoxDivisor = (2 * kBoxHalfX + 1) * (2 * kBoxHalfY + 1);

}  // namespace

double StructuralVoxelTest(const DataCube& cube, const long offsets[27], int x, int y, int z,
                           double low, double high, double eps) {
  const int sx = cube.size[1];
  const int sy = cube.size[2];
  const int sz = cube.size[3];
  const bool interior = x >= kBoxHalfX && x + kBoxHalfX < sx && y >= kBoxHalfY &&
                        y + kBoxHalfY < sy && z >= 1 && z + 1 < sz;
  if (interior) {
    const long index = x + static_cast<long>(y) * sx + static_cast<long>(z) * sx * sy;
    const float* p = cube.data + index;
    const float v = *p;
    if (v < low) return 0.0;
    if (v > high) return 1.0;
    double sum = 0;
    for (int j = -kBoxHalfY; j <= kBoxHalfY; ++j) {
      const float* row = p + static_cast<long>(j) * sx;
      for (int i = -kBoxHalfX; i <= kBoxHalfX; ++i) sum += row[i];
    }
    const double limit = sum / kBoxDivisor + eps;
    if (!(v > limit)) return 0.0;
    int count = 0;
    for (int n = 0; n < 27; ++n) {
      if (n == 9) continue;
      if (p[offsets[n]] > limit && ++count >= 2) return 0.65;
    }
    return 0.0;
  }
  // Near a face: checked reads, outside voxels read 0.
  if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz) return 0.0;
  const float v = cube.GetData(x, y, z);
  if (v < low) return 0.0;
  if (v > high) return 1.0;
  double sum = 0;
  for (int j = y - kBoxHalfY; j <= y + kBoxHalfY; ++j)
    for (int i = x - kBoxHalfX; i <= x + kBoxHalfX; ++i) sum += cube.GetData(i, j, z);
  const double limit = sum / kBoxDivisor + eps;
  if (!(v > limit)) return 0.0;
  int count = 0;
  for (int n = 0; n < 27; ++n) {
    if (n == 9) continue;
    const float w = cube.GetData(x + kNeigbourOffset[n][0], y + kNeigbourOffset[n][1],
                                 z + kNeigbourOffset[n][2]);
    if (w > limit && ++count >= 2) return 0.65;
  }
  return 0.0;
}
