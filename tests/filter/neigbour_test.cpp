/*
 * Checks the 27-entry neighbour lookup and the structural test, which gives 0, 0.65 or 1 for a
 * voxel, by computing the same answers in several ways. ReferenceTest, built on the checked lookup
 * and a box mean, is the yardstick: the voxel test is held against it, the row test against the
 * voxel test, and on sparse data both the row test and the inside pass against the reference
 * directly. The voxel and row tests need a table of linear offsets computed beforehand for the
 * cube at hand. Cells that must stay untouched are preset to -7, which the test never yields.
 */
#include "filter/neigbour.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/cubes.h"
#include "volume/statistic.h"

namespace {

// Each voxel holds a code of its position: 1 + x + 10 y + 100 z.
void FillWithPositions(DataCube* c) {
  // Starting at 1 keeps every code apart from the 0 read outside the cube and the -1 given for a
  // bad index. While x and y stay below 10 the codes are unique: (1, 1, 1) holds 112.
  for (int z = 0; z < c->size[3]; ++z)
    for (int y = 0; y < c->size[2]; ++y)
      for (int x = 0; x < c->size[1]; ++x) (*c)(x, y, z) = static_cast<float>(1 + x + 10 * y + 100 * z);
}

// The structural test written plainly from its definition, with checked reads.
double ReferenceTest(DataCube* c, int x, int y, int z, double low, double high, double eps) {
  // Both bounds belong to the middle band: a value equal to low or high goes on to the mean test.
  const float v = (*c)(x, y, z);
  if (v < low) return 0.0;
  if (v > high) return 1.0;
  Statistic s(c);
  Vector<int> centre = Vec(x, y, z);
  Vector<int> half = Vec(2, 2, 0);
  const double m = s.meanValue(centre, half);
  int count = 0;
  // Index 9 is the voxel itself, so it must not count as its own neighbour. Neighbours beyond a
  // face read as 0, which still counts when m + eps is negative.
  for (int n = 0; n <= 26; ++n)
    if (n != 9 && GetNeigbourOfVoxelNr(n, centre, c) > m + eps) ++count;
  return v > m + eps && count >= 2 ? 0.65 : 0.0;
}

}  // namespace

TEST(Neigbour, EveryIndexReadsItsOffset) {
  struct OffsetCase {
    int index, dx, dy, dz;
  };
  const OffsetCase kTable[] = {
      {0, 0, 1, 1},    {1, 0, -1, 1},   {2, 1, 1, 1},    {3, 1, 0, 1},    {4, -1, 0, 1},
      {5, -1, 1, 1},   {6, -1, -1, 1},  {7, 1, -1, 1},   {8, 0, 0, 1},    {9, 0, 0, 0},
      {10, 1, 0, 0},   {11, 1, 1, 0},   {12, 0, -1, 0},  {13, -1, 0, 0},  {14, -1, 1, 0},
      {15, -1, -1, 0}, {16, 1, -1, 0},  {17, 0, 1, 0},   {18, 1, 0, -1},  {19, 1, 1, -1},
      {20, 0, -1, -1}, {21, -1, 0, -1}, {22, -1, 1, -1}, {23, -1, -1, -1}, {24, 1, -1, -1},
      {25, 0, 1, -1},  {26, 0, 0, -1},
  };
  DataCube* c = MakeCube(3, 3, 3, -7, 4, 250);
  FillWithPositions(c);
  for (const OffsetCase& t : kTable) {
    SCOPED_TRACE(t.index);
    // All 26 neighbours of (1, 1, 1) lie inside this cube. Index 1, offset (0, -1, 1), must read
    // voxel (1, 0, 2), coded 1 + 1 + 0 + 200 = 202.
    const float expected = static_cast<float>(1 + (1 + t.dx) + 10 * (1 + t.dy) + 100 * (1 + t.dz));
    EXPECT_EQ(GetNeigbourOfVoxelNr(t.index, Vec(1, 1, 1), c), expected);
  }
  delete c;
}

TEST(Neigbour, IndexOutsideTheTableGivesMinusOne) {
  DataCube* c = MakeCube(3, 3, 3);
  FillWithPositions(c);
  EXPECT_EQ(GetNeigbourOfVoxelNr(27, Vec(1, 1, 1), c), -1.0f);
  EXPECT_EQ(GetNeigbourOfVoxelNr(-1, Vec(1, 1, 1), c), -1.0f);
  delete c;
}

TEST(Neigbour, NeighbourOutsideTheCubeReadsZero) {
  DataCube* c = MakeCube(3, 3, 3);
  FillWithPositions(c);
  // The three reads leave through z = -1, z = 3 and x = 3. In the last case the next float in
  // memory is voxel (0, 1, 0) with code 11, so an index without a bounds check would give 11
  // instead of 0.
  EXPECT_EQ(GetNeigbourOfVoxelNr(26, Vec(0, 0, 0), c), 0.0f);
  EXPECT_EQ(GetNeigbourOfVoxelNr(8, Vec(2, 2, 2), c), 0.0f);
  EXPECT_EQ(GetNeigbourOfVoxelNr(10, Vec(2, 0, 0), c), 0.0f);
  delete c;
}

TEST(Neigbour, LinearOffsetsMatchTheTable) {
  DataCube* c = MakeCube(5, 4, 3);
  FillWithPositions(c);
  long offsets[27];
  NeigbourIndexOffsets(*c, offsets);
  // Voxel (2, 1, 1) with x running fastest, rows of 5 and slices of 5 * 4 = 20, which is 27. Index
  // 3, offset (1, 0, 1), adds 21 and lands on 48, voxel (3, 1, 2). The unequal sizes make swapped
  // strides show.
  const long centre = 2 + 1 * 5 + 1 * 20;
  for (int n = 0; n < 27; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(c->data[centre + offsets[n]], GetNeigbourOfVoxelNr(n, Vec(2, 1, 1), c));
  }
  delete c;
}

// The direct-index path inside the cube and the checked path at the faces
// both have to agree with the plain definition, voxel for voxel.
TEST(Neigbour, StructuralTestAgreesWithItsDefinitionEverywhere) {
  DataCube* c = MakeCube(9, 8, 6, 5, -3, 0);
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> level(0, 16);
  // Values on a coarse grid, so that ties with the thresholds occur.
  for (int i = 0; i < c->NrOfElements(); ++i) c->data[i] = level(gen) / 16.0f;
  long offsets[27];
  NeigbourIndexOffsets(*c, offsets);
  // In the last set no value lies below 0 or above 1, so every voxel has to pass through the mean
  // and neighbour count.
  const double kParams[][3] = {{0.25, 0.75, 0.0625}, {0.0625, 0.25, 0.0625}, {0, 1, 0}};
  for (const auto& p : kParams)
    for (int z = 0; z < 6; ++z)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
          ASSERT_EQ(StructuralVoxelTest(*c, offsets, x, y, z, p[0], p[1], p[2]),
                    ReferenceTest(c, x, y, z, p[0], p[1], p[2]))
              << x << ',' << y << ',' << z;
  delete c;
}

TEST(Neigbour, RowTestAgreesWithTheVoxelTest) {
  const int kSizes[][3] = {{9, 8, 6}, {3, 7, 7}, {5, 5, 3}, {1, 1, 1}, {12, 2, 9}};
  for (const auto& sz : kSizes) {
    SCOPED_TRACE(sz[0] * 100 + sz[1] * 10 + sz[2]);
    DataCube* c = MakeCube(sz[0], sz[1], sz[2]);
    std::mt19937 gen(sz[0] + sz[1] + sz[2]);
    std::uniform_int_distribution<int> level(0, 16);
    for (int i = 0; i < c->NrOfElements(); ++i) c->data[i] = level(gen) / 16.0f;
    long offsets[27];
    NeigbourIndexOffsets(*c, offsets);
    // One guard cell at each end catches writes just outside the row. The row test gets the
    // address of the cell for x = 0, whatever x0 is, so voxel x is found at row[x + 1].
    std::vector<float> row(sz[0] + 2, -7.0f);
    for (int z = 0; z < sz[2]; ++z)
      for (int y = 0; y < sz[1]; ++y)
        for (int x0 = 0; x0 <= sz[0]; ++x0)
          for (int x1 = x0; x1 <= sz[0]; ++x1) {
            std::fill(row.begin(), row.end(), -7.0f);
            StructuralTestRow(*c, offsets, x0, x1, y, z, 0.25, 0.75, 0.0625, row.data() + 1);
            for (int x = -1; x <= sz[0]; ++x) {
              // The cast matters because 0.65 has no exact float form: the stored float would
              // differ from the double result.
              const float expected =
                  x >= x0 && x < x1
                      ? static_cast<float>(StructuralVoxelTest(*c, offsets, x, y, z, 0.25, 0.75, 0.0625))
                      : -7.0f;
              ASSERT_EQ(row[x + 1], expected) << x << ' ' << x0 << ' ' << x1;
            }
          }
    delete c;
  }
}

TEST(Neigbour, TwoDimensionalCubeHasNoNeighboursToRead) {
  DataCube flat(2);
  flat.size[1] = 3;
  flat.size[2] = 3;
  flat.MallocCube();
  flat.SetAll(1);
  // Even index 9, the voxel itself, reads 0 here although the cube holds 1 everywhere; a bad index
  // still gives -1.
  EXPECT_EQ(GetNeigbourOfVoxelNr(9, Vec(1, 1, 0), &flat), 0.0f);
  EXPECT_EQ(GetNeigbourOfVoxelNr(27, Vec(1, 1, 0), &flat), -1.0f);
}

// Rows longer than the stretch the row test handles at once.
TEST(Neigbour, LongRowsAgreeWithTheVoxelTest) {
  DataCube* c = MakeCube(700, 5, 3, -350, 2, -1);
  std::mt19937 gen(8);
  std::uniform_int_distribution<int> level(0, 16);
  for (int i = 0; i < c->NrOfElements(); ++i) c->data[i] = level(gen) / 16.0f;
  long offsets[27];
  NeigbourIndexOffsets(*c, offsets);
  std::vector<float> row(700);
  // Whole row, trimmed ends, ranges starting and ending at odd places, and a single voxel.
  const int kRanges[][2] = {{0, 700}, {3, 697}, {1, 259}, {255, 513}, {256, 257}};
  for (const auto& r : kRanges)
    for (int y = 0; y < 5; ++y) {
      std::fill(row.begin(), row.end(), -7.0f);
      StructuralTestRow(*c, offsets, r[0], r[1], y, 1, 0.3, 0.8, 0.02, row.data());
      for (int x = 0; x < 700; ++x) {
        const float expected =
            x >= r[0] && x < r[1]
                ? static_cast<float>(StructuralVoxelTest(*c, offsets, x, y, 1, 0.3, 0.8, 0.02))
                : -7.0f;
        ASSERT_EQ(row[x], expected) << x << ' ' << y << ' ' << r[0];
      }
    }
  delete c;
}

// Sparse bright voxels on a dark cube, so that a voxel above its box mean
// often has just one, two or three bright neighbours: the count of two and
// the voxel's own exclusion decide. The whole-cube pass and full rows against
// the plain definition.
TEST(Neigbour, SparseBrightVoxelsAgreeWithTheDefinition) {
  struct SparseCase {
    int sx, sy, sz;
    double low, high, eps;
  };
  const SparseCase kCases[] = {
      {12, 11, 9, 0.25, 0.75, 0.0625},
      {9, 9, 7, 0.0625, 0.25, 0.0625},
      {16, 8, 8, 0.0, 1.0, 0.0},
      {10, 12, 6, 0.125, 0.875, -0.03125},
  };
  std::mt19937 gen(41);
  std::uniform_int_distribution<int> level(1, 16);
  std::uniform_int_distribution<int> lit(0, 6);
  int twoExactly = 0;
  for (const SparseCase& t : kCases) {
    SCOPED_TRACE(t.sx * 100 + t.sy * 10 + t.sz);
    DataCube* c = MakeCube(t.sx, t.sy, t.sz);
    // About one voxel in seven is lit, and a lit one is at least 1/16, so it never blends into the
    // dark ground.
    for (int i = 0; i < c->NrOfElements(); ++i)
      c->data[i] = lit(gen) == 0 ? level(gen) / 16.0f : 0.0f;
    DataCube out(*c);
    out.SetAll(-7.0f);
    StructuralTestInside(*c, t.low, t.high, t.eps, out, nullptr);
    long offsets[27];
    NeigbourIndexOffsets(*c, offsets);
    std::vector<float> row(t.sx);
    Statistic s(c);
    for (int z = 0; z < t.sz; ++z)
      for (int y = 0; y < t.sy; ++y) {
        StructuralTestRow(*c, offsets, 0, t.sx, y, z, t.low, t.high, t.eps, row.data());
        for (int x = 0; x < t.sx; ++x) {
          const float expected =
              static_cast<float>(ReferenceTest(c, x, y, z, t.low, t.high, t.eps));
          ASSERT_EQ(row[x], expected) << x << ',' << y << ',' << z;
          // The inside pass writes just the voxels at least three away from every face. For the 10
          // x 12 x 6 cube no z satisfies z >= 3 and z < 3, so its whole output must remain -7.
          const bool inside = x >= 3 && y >= 3 && z >= 3 && x < t.sx - 3 && y < t.sy - 3 &&
                              z < t.sz - 3;
          ASSERT_EQ(out(x, y, z), inside ? expected : -7.0f) << x << ',' << y << ',' << z;
          // Count the cases the test is about: a candidate with exactly two.
          Vector<int> centre = Vec(x, y, z);
          Vector<int> half = Vec(2, 2, 0);
          const double limit = s.meanValue(centre, half) + t.eps;
          const float v = (*c)(x, y, z);
          if (v < t.low || v > t.high || !(v > limit)) continue;
          int above = 0;
          for (int n = 0; n <= 26; ++n)
            if (n != 9 && GetNeigbourOfVoxelNr(n, centre, c) > limit) ++above;
          if (above == 2) ++twoExactly;
        }
      }
    delete c;
  }
  // Guards against the random data drifting away from the case of exactly two, where an error of
  // one in the count changes the result.
  EXPECT_GT(twoExactly, 10);
}
