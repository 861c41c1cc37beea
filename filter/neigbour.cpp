#include "filter/neigbour.h"

const int kNeigbourOffset[27][3] = {
    {0, 1, 1},   {0, -1, 1},  {1, 1, 1},   {1, 0, 1},    {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
    {1, -1, 1},  {0, 0, 1},   {0, 0, 0},   {1, 0, 0},    {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},
    {-1, 1, 0},  {-1, -1, 0}, {1, -1, 0},  {0, 1, 0},    {1, 0, -1},  {1, 1, -1},  {0, -1, -1},
    {-1, 0, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1},  {0, 0, -1},
};

float GetNeigbourOfVoxelNr(Neigbour n, Vector<int> position, DataCube* cube) {
  if (n < 0 || n > 26) return -1.0f;
  // A cube or position without a z axis has no neighbours to read.
  if (cube == nullptr || cube->size.length < 3 || position.length < 3) return 0.0f;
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

// The test at p, a voxel at least (2, 2, 1) away from every face.
inline double InteriorTest(const float* p, long sx, const long offsets[27], double low,
                           double high, double eps) {
  const float v = *p;
  if (v < low) return 0.0;
  if (v > high) return 1.0;
  double sum = 0;
  for (int j = -kBoxHalfY; j <= kBoxHalfY; ++j) {
    const float* row = p + j * sx;
    for (int i = -kBoxHalfX; i <= kBoxHalfX; ++i) sum += row[i];
  }
  const double limit = sum / kBoxDivisor + eps;
  if (!(v > limit)) return 0.0;
  // Counted without branches, which noisy data would mispredict; the voxel
  // itself (index 9) is left out.
  int count = 0;
  for (int n = 0; n < 9; ++n) count += p[offsets[n]] > limit;
  for (int n = 10; n < 27; ++n) count += p[offsets[n]] > limit;
  return count >= 2 ? 0.65 : 0.0;
}

// The same test with checked reads, for voxels near a face.
double BorderTest(const DataCube& cube, int x, int y, int z, double low, double high,
                  double eps) {
  if (x < 0 || y < 0 || z < 0 || x >= cube.size[1] || y >= cube.size[2] || z >= cube.size[3])
    return 0.0;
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

}  // namespace

double StructuralVoxelTest(const DataCube& cube, const long offsets[27], int x, int y, int z,
                           double low, double high, double eps) {
  const int sx = cube.size[1];
  const int sy = cube.size[2];
  const int sz = cube.size[3];
  const bool interior = x >= kBoxHalfX && x + kBoxHalfX < sx && y >= kBoxHalfY &&
                        y + kBoxHalfY < sy && z >= 1 && z + 1 < sz;
  if (!interior) return BorderTest(cube, x, y, z, low, high, eps);
  const long index = x + static_cast<long>(y) * sx + static_cast<long>(z) * sx * sy;
  return InteriorTest(cube.data + index, sx, offsets, low, high, eps);
}

void StructuralTestRow(const DataCube& cube, const long offsets[27], int x0, int x1, int y,
                       int z, double low, double high, double eps, float* out) {
  const int sx = cube.size[1];
  const int sy = cube.size[2];
  const int sz = cube.size[3];
  const bool rowInside = y >= kBoxHalfY && y + kBoxHalfY < sy && z >= 1 && z + 1 < sz;
  // Interior stretch of the row, read by direct index.
  int lo = x1;
  int hi = x1;
  if (rowInside) {
    lo = x0 > kBoxHalfX ? x0 : kBoxHalfX;
    if (lo > x1) lo = x1;
    hi = x1 < sx - kBoxHalfX ? x1 : sx - kBoxHalfX;
    if (hi < lo) hi = lo;
  }
  int x = x0;
  for (; x < lo; ++x)
    out[x] = static_cast<float>(BorderTest(cube, x, y, z, low, high, eps));
  const long rowStart = static_cast<long>(y) * sx + static_cast<long>(z) * sx * sy;
  const float* base = cube.data + rowStart;
  // The interior in chunks: first the bounds, then the box sums of the
  // voxels between them, then the neighbour counts. The sums do not depend
  // on each other, so many are in flight at once; each adds its 25 voxels in
  // the same order as the single-voxel test.
  const long stride = sx;
  constexpr int kChunk = 256;
  int candidate[kChunk];
  double boxSum[kChunk];
  while (x < hi) {
    const int end = hi - x > kChunk ? x + kChunk : hi;
    int count = 0;
    for (int i = x; i < end; ++i) {
      const float v = base[i];
      out[i] = static_cast<float>(v > high);
      if (!(v < low) && !(v > high)) candidate[count++] = i;
    }
    for (int c = 0; c < count; ++c) {
      const float* p = base + candidate[c];
      double sum = 0;
      for (int j = -kBoxHalfY; j <= kBoxHalfY; ++j) {
        const float* row = p + j * stride;
        for (int i = -kBoxHalfX; i <= kBoxHalfX; ++i) sum += row[i];
      }
      boxSum[c] = sum;
    }
    for (int c = 0; c < count; ++c) {
      const float* p = base + candidate[c];
      const double limit = boxSum[c] / kBoxDivisor + eps;
      if (!(*p > limit)) continue;
      // Counted without branches; the voxel itself (index 9) is left out.
      int above = 0;
      for (int n = 0; n < 9; ++n) above += p[offsets[n]] > limit;
      for (int n = 10; n < 27; ++n) above += p[offsets[n]] > limit;
      if (above >= 2) out[candidate[c]] = 0.65f;
    }
    x = end;
  }
  for (; x < x1; ++x) out[x] = static_cast<float>(BorderTest(cube, x, y, z, low, high, eps));
}

void StructuralTestInside(const DataCube& cube, double low, double high, double eps, DataCube& out,
                          int (*progress)(int)) {
  // Wide enough that every tested voxel sees its whole 5 x 5 x 1 box.
  const int margin = 3;
  const int sx = cube.size[1];
  const int sy = cube.size[2];
  const int sz = cube.size[3];
  long offsets[27];
  NeigbourIndexOffsets(cube, offsets);
  for (int z = margin; z < sz - margin; ++z) {
    if (progress != nullptr) progress(100 * z / (sz - margin));
    for (int y = margin; y < sy - margin; ++y)
      StructuralTestRow(cube, offsets, margin, sx - margin, y, z, low, high, eps, &out(0, y, z));
  }
}
