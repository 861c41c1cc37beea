/*
 * Checks the mean, extremes and standard deviation that Statistic computes for a whole cube, for
 * one z slice and for a box around a voxel. Each test fills a small cube, hands its address to a
 * Statistic and compares the answers with values worked out by hand. The cube stays with the test,
 * so one made by MakeCube is deleted there after the last query.
 */
#include "volume/statistic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tests/support/cubes.h"

TEST(Statistic, WholeCubeValues) {
  DataCube* c = MakeCube(4, 1, 1);
  for (int i = 0; i < 4; ++i) c->data[i] = static_cast<float>(i + 1);
  Statistic s(c);
  EXPECT_DOUBLE_EQ(s.meanValue(), 2.5);
  EXPECT_EQ(s.maxValue(), 4.0f);
  EXPECT_EQ(s.minValue(), 1.0f);
  // The squared distances from 2.5 add up to 5 and are divided by the count 4, not by 3, which
  // gives 1.25.
  EXPECT_DOUBLE_EQ(s.standardDeviation(), std::sqrt(1.25));
  delete c;
}

TEST(Statistic, SliceValuesLookAtTheirSliceOnly) {
  DataCube* c = MakeCube(2, 1, 2);
  c->data[0] = 9;
  c->data[1] = 9;
  // A slice has two voxels, so indices 2 and 3 form slice 1. Its values are all smaller than those
  // of slice 0, so a mix of the slices would change the results.
  c->data[2] = 1;
  c->data[3] = 2;
  Statistic s(c);
  EXPECT_EQ(s.maxValue(1), 2.0f);
  EXPECT_EQ(s.minValue(0), 9.0f);
  EXPECT_EQ(s.minValue(1), 1.0f);
  EXPECT_DOUBLE_EQ(s.meanValue(0), 9.0);
  EXPECT_DOUBLE_EQ(s.meanValue(1), 1.5);
  EXPECT_DOUBLE_EQ(s.standardDeviation(0), 0.0);
  EXPECT_DOUBLE_EQ(s.standardDeviation(1), 0.5);
  delete c;
}

TEST(Statistic, SliceOutsideTheCubeReadsNothing) {
  DataCube* c = MakeCube(2, 2, 2);
  // With 5 everywhere, a mean or extreme of 0 can only come from the range check and not from a
  // voxel.
  c->SetAll(5);
  Statistic s(c);
  for (int z : {-1, 2, 1000}) {
    SCOPED_TRACE(z);
    EXPECT_EQ(s.meanValue(z), 0.0);
    EXPECT_EQ(s.maxValue(z), 0.0f);
    EXPECT_EQ(s.minValue(z), 0.0f);
    EXPECT_EQ(s.standardDeviation(z), 0.0);
  }
  delete c;
}

TEST(Statistic, TwoDimensionalCubeAnswersSlicesWithTheWholeCube) {
  DataCube c(2);
  c.size[1] = 2;
  c.size[2] = 2;
  c.MallocCube();
  c.data[0] = 1;
  c.data[1] = 2;
  c.data[2] = 3;
  c.data[3] = 6;
  Statistic s(&c);
  // Without a third axis the slice number is ignored, even a negative one; the mean is 12 / 4 = 3.
  for (int z : {0, 1, 7, -3}) {
    SCOPED_TRACE(z);
    EXPECT_DOUBLE_EQ(s.meanValue(z), 3.0);
    EXPECT_EQ(s.maxValue(z), 6.0f);
    EXPECT_EQ(s.minValue(z), 1.0f);
    EXPECT_DOUBLE_EQ(s.standardDeviation(z), s.standardDeviation());
  }
}

TEST(Statistic, BoxMeanCountsOutsideVoxelsAsZero) {
  DataCube* c = MakeCube(6, 6, 3);
  c->SetAll(1);
  Statistic s(c);
  // Half widths of 2, 2 and 0 span 5 * 5 * 1 = 25 voxels, and the divisor stays 25 however many of
  // them lie outside. At the corner x and y each keep 0 to 2, so 9 remain.
  Vector<int> half = Vec(2, 2, 0);
  struct BoxCase {
    const char* name;
    int x, y, z;
    double expected;
  };
  const BoxCase kCases[] = {
      {"corner: 9 voxels inside, divisor 25", 0, 0, 0, 9.0 / 25},
      {"edge: 15 inside", 2, 0, 1, 15.0 / 25},
      {"interior", 2, 2, 1, 1.0},
      {"far corner", 5, 5, 2, 9.0 / 25},
      {"outside the cube", 20, 20, 20, 0.0},
  };
  for (const BoxCase& k : kCases) {
    SCOPED_TRACE(k.name);
    Vector<int> centre = Vec(k.x, k.y, k.z);
    EXPECT_DOUBLE_EQ(s.meanValue(centre, half), k.expected);
  }
  delete c;
}

// The interior shortcut must give exactly the sum of the checked reads.
TEST(Statistic, BoxMeanInsideEqualsCheckedSum) {
  DataCube* c = MakeCube(9, 8, 5, -4, 17, 3);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  // Mixing values near 1 with values a million times smaller makes the rounded sum depend on the
  // order of addition. The exact comparison below thus requires the same order, x innermost, as
  // well as the same voxels.
  for (int i = 0; i < c->NrOfElements(); ++i) c->data[i] = dist(gen) * (i % 3 == 0 ? 1e-6f : 1);
  Statistic s(c);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x) {
        double sum = 0;
        for (int k = z - 1; k <= z + 1; ++k)
          for (int j = y - 2; j <= y + 2; ++j)
            for (int i = x - 2; i <= x + 2; ++i) sum += c->GetData(i, j, k);
        // The box has 5 * 5 * 3 = 75 voxels.
        ASSERT_EQ(s.meanValue(x, y, z, 2, 2, 1), sum / 75.0) << x << ',' << y << ',' << z;
      }
  delete c;
}

TEST(Statistic, StreamOutputListsWholeCubeValues) {
  DataCube* c = MakeCube(4, 1, 1);
  for (int i = 0; i < 4; ++i) c->data[i] = static_cast<float>(i + 1);
  Statistic s(c);
  std::ostringstream os;
  os << s;
  std::ostringstream sd;
  // The expected root goes through a stream too, so both sides are rounded to the same number of
  // digits.
  sd << std::sqrt(1.25);
  EXPECT_EQ(os.str(), "Statistic\nMaxValue:4\nMinValue:1\nMeanValue:2.5\nStandardDeviationd:" +
                          sd.str() + "\n");
  delete c;
}
