/*
 * Checks that interpolateDataCube fills a cube between sample points half a window apart, here 3
 * voxels for the window of 6. FillSamples sets random samples and Reference rebuilds a voxel as
 * the sum of eight corner samples weighted by phi. The large test compares the two voxel by voxel,
 * while PhiWeights pins the weights themselves with fixed numbers. The interpolation works in
 * place, so the samples have to be copied before it runs.
 */
#include "segmentation/interpolation.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/cubes.h"

namespace {

const Vector<int> kWindow6 = Vec(6, 6, 6);

// Random values at the sample points of step 3, the rest set to -1.
void FillSamples(DataCube* c, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  // The -1 lies below the range of the samples, so a voxel that was skipped, or computed from a
  // voxel that is no sample, can show up as a negative result.
  for (int z = 0; z < c->size[3]; ++z)
    for (int y = 0; y < c->size[2]; ++y)
      for (int x = 0; x < c->size[1]; ++x)
        (*c)(x, y, z) = x % 3 == 0 && y % 3 == 0 && z % 3 == 0 ? dist(gen) : -1.0f;
}

// The interpolation written from its definition with phi and the clamped corners.
float Reference(DataCube& samples, interpolation& ip, int x, int y, int z) {
  const int b[3] = {x / 3 * 3, y / 3 * 3, z / 3 * 3};
  // Row c belongs to phi number c + 1, so the rows must keep this order.
  const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  double value = 0;
  for (int c = 0; c < 8; ++c) {
    int p[3];
    for (int d = 0; d < 3; ++d) {
      p[d] = b[d] + 3 * corner[c][d];
      // A corner past the far face falls back to the base on that axis. With 20 voxels, x = 19 has
      // the base 18 and the corner 21 becomes 18, so both ends read the same sample.
      if (p[d] >= samples.size[d + 1]) p[d] = b[d];
    }
    value += ip.phi(c + 1, x - b[0], y - b[1], z - b[2], kWindow6) * samples(p[0], p[1], p[2]);
  }
  // The sum is rounded to float once, at the end, because the test compares the results exactly.
  return static_cast<float>(value);
}

}  // namespace

TEST(Interpolation, WorkedValues) {
  {
    SCOPED_TRACE("line between 0.3 and 0.6");
    DataCube* c = MakeCube(4, 1, 1);
    c->data[0] = 0.3f;
    c->data[3] = 0.6f;
    interpolation ip(kWindow6, c);
    EXPECT_EQ(ip.interpolateDataCube(), 0);
    EXPECT_FLOAT_EQ(c->data[1], 0.4f);
    EXPECT_FLOAT_EQ(c->data[2], 0.5f);
    EXPECT_EQ(c->data[0], 0.3f);
    EXPECT_EQ(c->data[3], 0.6f);
    delete c;
  }
  {
    SCOPED_TRACE("middle of a cell with only corner 7 set");
    DataCube* c = MakeCube(4, 4, 4);
    (*c)(3, 3, 3) = 0.27f;
    // Corner 7 is the far one on all three axes. At offset 1 its weight is 1/3 * 1/3 * 1/3 = 1/27,
    // and 0.27 / 27 = 0.01.
    interpolation ip(kWindow6, c);
    EXPECT_EQ(ip.interpolateDataCube(), 0);
    EXPECT_FLOAT_EQ((*c)(1, 1, 1), 0.01f);
    delete c;
  }
  {
    SCOPED_TRACE("past the last sample point the field is constant");
    DataCube* c = MakeCube(20, 1, 1);
    for (int x = 0; x < 20; x += 3) c->data[x] = 0.05f * x;
    interpolation ip(kWindow6, c);
    EXPECT_EQ(ip.interpolateDataCube(), 0);
    EXPECT_EQ(c->data[19], c->data[18]);
    EXPECT_FLOAT_EQ(c->data[17], 0.05f * 17);
    delete c;
  }
}

// Sizes of the form 3k + 1 need no clamping, the others clamp at the far
// faces; the start of the cube must not move the grid or the loops.
TEST(Interpolation, AgreesWithTheCornerWeightsAndKeepsSamples) {
  struct GridCase {
    const char* name;
    int size[3];
    int start[3];
  };
  // The edge 19 is 3 * 6 + 1, so its last sample lies on the last voxel. In the thin case each
  // axis has just the sample at 0, so all six voxels take that one value.
  const GridCase kCases[] = {
      {"complete cells", {19, 7, 10}, {0, 0, 0}},
      {"clamped far faces", {20, 8, 9}, {0, 0, 0}},
      {"start not 0", {20, 8, 9}, {5, 12, 1}},
      {"negative start", {20, 8, 9}, {-7, -1, -30}},
      {"thin axes", {1, 2, 3}, {-1, 0, 2}},
  };
  for (const GridCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(k.size[0], k.size[1], k.size[2], k.start[0], k.start[1], k.start[2]);
    FillSamples(c, 17);
    DataCube samples(*c);
    samples = *c;
    interpolation ip(kWindow6, c);
    ASSERT_EQ(ip.interpolateDataCube(), 0);
    for (int z = 0; z < k.size[2]; ++z)
      for (int y = 0; y < k.size[1]; ++y)
        for (int x = 0; x < k.size[0]; ++x) {
          if (x % 3 == 0 && y % 3 == 0 && z % 3 == 0) {
            ASSERT_EQ((*c)(x, y, z), samples(x, y, z)) << x << ',' << y << ',' << z;
          }
          ASSERT_EQ((*c)(x, y, z), Reference(samples, ip, x, y, z)) << x << ',' << y << ',' << z;
          ASSERT_GE((*c)(x, y, z), 0.0f);
        }
    delete c;
  }
}

TEST(Interpolation, PhiWeights) {
  interpolation ip(kWindow6, nullptr);
  EXPECT_EQ(ip.phi(0, 0, 0, 0, kWindow6), -1.0);
  EXPECT_EQ(ip.phi(9, 0, 0, 0, kWindow6), -1.0);
  EXPECT_EQ(ip.phi(1, 0, 0, 0, kWindow6), 1.0);
  EXPECT_DOUBLE_EQ(ip.phi(2, 1, 0, 0, kWindow6), 1.0 / 3);
  EXPECT_DOUBLE_EQ(ip.phi(7, 1, 1, 1, kWindow6), 1.0 / 27);
  EXPECT_DOUBLE_EQ(ip.phi(4, 2, 1, 0, kWindow6), (1 - 2.0 / 3) * (1.0 / 3));
  EXPECT_EQ(ip.phi(8, 2, 1, 0, kWindow6), 0.0);
  double sum = 0;
  // The weights must add up to 1, or a constant field would change between its samples.
  for (int c = 1; c <= 8; ++c) sum += ip.phi(c, 2, 1, 2, kWindow6);
  EXPECT_DOUBLE_EQ(sum, 1.0);
}

TEST(Interpolation, RefusesWhatItCannotInterpolate) {
  DataCube* c = MakeCube(5, 5, 5);
  c->SetAll(0.5f);
  testing::internal::CaptureStderr();
  {
    // Half of 1 is 0 in integer arithmetic, so this window leaves no step along y.
    interpolation ip(Vec(6, 1, 6), c);
    EXPECT_EQ(ip.interpolateDataCube(), 1);
  }
  DataCube flat(2);
  flat.size[1] = 3;
  flat.size[2] = 3;
  flat.MallocCube();
  {
    interpolation ip(kWindow6, &flat);
    EXPECT_EQ(ip.interpolateDataCube(), 1);
  }
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(c->minValue(), 0.5f);
  delete c;
}
