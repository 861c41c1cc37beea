/*
 * Checks the synthetic shapes that TestCube3D and TestCube2D draw into voxel cubes by type number.
 * Sample voxels pin down the edges of each shape, while counts and coordinate sums over the whole
 * cube catch changes elsewhere. The remaining tests cover sizes, unknown types, the exchange of
 * axes and the text output. Set voxels hold 1 and the background holds 0.
 */
#include "volume/test_cube.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

// One expected voxel of a shape; the two-dimensional table leaves z at 0.
struct Voxel {
  int type;
  int x, y, z;
  float value;
};

TEST(TestCube3D, ShapesHoldTheirSampleVoxels) {
  // Samples sit in pairs on both sides of an edge where possible, so a shift by one voxel fails.
  // Rows of one type stand together because the loop below keeps a cube until the type changes.
  const Voxel kVoxels[] = {
      {1, 64, 0, 0, 1}, {1, 64, 64, 124, 1}, {1, 60, 69, 7, 1}, {1, 70, 70, 7, 1}, {1, 65, 64, 7, 0},
      // Tubes of width 2w + 1 in the slices 50..52.
      {2, 63, 0, 50, 1}, {2, 64, 0, 50, 1}, {2, 65, 0, 50, 1}, {2, 66, 0, 50, 0}, {2, 64, 0, 49, 0},
      {2, 64, 0, 53, 0}, {2, 124, 124, 52, 1}, {2, 5, 124, 51, 1},
      // Kind 1 exchanges x and y.
      {3, 0, 61, 50, 1}, {3, 0, 67, 52, 1}, {3, 0, 68, 52, 0}, {3, 61, 0, 50, 0},
      // Kind 2 exchanges x and z.
      {4, 50, 0, 64, 1}, {4, 52, 0, 61, 1}, {4, 53, 0, 64, 0},
      {5, 64, 10, 51, 1}, {5, 63, 10, 51, 0}, {6, 10, 64, 51, 1}, {7, 51, 10, 64, 1},
      // Shell between 52 and 58 around (60, 60, 60).
      {8, 60, 60, 60, 0}, {8, 115, 60, 60, 1}, {8, 113, 60, 60, 1}, {8, 118, 60, 60, 0},
      {8, 112, 60, 60, 0},
      // Inclusive shell 54..56 with three holes through every slice.
      {9, 115, 60, 60, 1}, {9, 116, 60, 60, 1}, {9, 117, 60, 60, 0}, {9, 60, 60, 5, 0},
      {9, 64, 60, 5, 0}, {9, 65, 60, 5, 1}, {9, 30, 33, 22, 0}, {9, 30, 34, 22, 1},
      {10, 0, 0, 60, 1}, {10, 124, 124, 60, 1}, {10, 5, 5, 59, 0},
      // Discs of radius 3 at (20, 20) and 7 at (90, 90) cut out of the plane.
      {11, 20, 20, 60, 0}, {11, 23, 20, 60, 0}, {11, 24, 20, 60, 1}, {11, 90, 97, 60, 0},
      {11, 90, 98, 60, 1},
      // Stem with a gap at y = 15..17, right branch with a gap at 47..49.
      {12, 32, 16, 32, 0}, {12, 32, 14, 32, 1}, {12, 32, 18, 31, 1}, {12, 32, 14, 30, 0},
      {12, 40, 40, 33, 1}, {12, 48, 48, 32, 0}, {12, 52, 52, 32, 1}, {12, 20, 44, 32, 1},
      // Ball, axis rods and diagonals.
      {13, 60, 60, 60, 1}, {13, 65, 60, 60, 1}, {13, 40, 61, 59, 1}, {13, 39, 60, 60, 0},
      {13, 80, 80, 80, 1}, {13, 40, 80, 80, 1}, {13, 82, 82, 82, 0},
      {14, 0, 30, 30, 1}, {14, 124, 30, 30, 1}, {14, 64, 0, 50, 1},
      // Width grows from 0 at y = 0 to 3 at y = 64 in the slices 53..56.
      {15, 64, 0, 53, 1}, {15, 65, 0, 53, 0}, {15, 67, 64, 56, 1}, {15, 68, 64, 56, 0},
      {15, 64, 10, 52, 0},
      {16, 120, 90, 50, 1}, {16, 120, 89, 50, 0}, {16, 120, 100, 49, 0}, {16, 116, 154, 59, 1},
      {16, 115, 120, 55, 0}, {16, 115, 155, 50, 1}, {16, 124, 155, 50, 1}, {16, 56, 214, 50, 1},
      {16, 183, 214, 50, 1},
  };
  std::unique_ptr<TestCube3D> cube;
  for (const Voxel& v : kVoxels) {
    // Building a shape fills a whole cube, so it is done once per run of equal types rather than
    // for each row.
    if (!cube || cube->type != v.type) cube = std::make_unique<TestCube3D>(v.type);
    SCOPED_TRACE(testing::Message() << "type " << v.type << " at " << v.x << "," << v.y << ","
                                    << v.z);
    EXPECT_EQ(cube->GetData(v.x, v.y, v.z), v.value);
  }
}

TEST(TestCube3D, GeometryOfEachType) {
  struct Case {
    int type;
    int edge[3];
    int setVoxels;  // -1: not checked
  };
  // Type 1 has 65 stem voxels and two branches of 60 in each slice, 185 in all, repeated through
  // 125 slices. Type 10 is a single full plane.
  const Case kCases[] = {
      {1, {125, 125, 125}, 185 * 125},
      // Stem 3 * 65, branches 3 * 60 each, less x = 125 and two shared at y = 65.
      {2, {125, 125, 125}, 3 * (195 + 180 + 179 - 2)},
      {10, {125, 125, 125}, 125 * 125},
      {12, {65, 65, 65}, -1},
      {16, {256, 256, 100}, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    TestCube3D cube(c.type);
    ASSERT_EQ(cube.dim, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(cube.size[i + 1], c.edge[i]);
      EXPECT_EQ(cube.spaceing[i + 1], 1.0);
      EXPECT_EQ(cube.start[i + 1], 0);
    }
    if (c.setVoxels >= 0) {
      int set = 0;
      // The comparison counts as 0 or 1, so the sum is the number of set voxels.
      for (int i = 0; i < cube.NrOfElements(); ++i) set += cube.data[i] == 1.0f;
      EXPECT_EQ(set, c.setVoxels);
    }
  }
}

// Count and summed coordinates of the set voxels of every shape, worked out
// independently from the shapes' descriptions: a voxel moved, lost or added
// anywhere changes a row.
struct Moments {
  int type;
  long count, sumX, sumY, sumZ;
};

// As a template this serves both cube classes. The index is split as x + sx * (y + sy * z), which
// needs just the first two sizes and leaves z at 0 for a flat cube. With sizes of 125, index 15690
// gives x = 65, y = 0 and z = 1.
template <class Cube>
Moments MomentsOf(const Cube& cube, int type) {
  Moments m = {type, 0, 0, 0, 0};
  const int sx = cube.size[1], sy = cube.size[2];
  for (int i = 0; i < cube.NrOfElements(); ++i) {
    // A voxel that is neither 0 nor 1 is reported with its index and left out of the sums.
    if (cube.data[i] != 1.0f) {
      EXPECT_EQ(cube.data[i], 0.0f) << i;
      continue;
    }
    ++m.count;
    m.sumX += i % sx;
    m.sumY += i / sx % sy;
    m.sumZ += i / (sx * sy);
  }
  return m;
}

void ExpectMoments(const Moments& got, const Moments& want) {
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.sumX, want.sumX);
  EXPECT_EQ(got.sumY, want.sumY);
  EXPECT_EQ(got.sumZ, want.sumZ);
}

TEST(TestCube3D, EveryShapeHasItsCountAndCoordinateSums) {
  // Several rows can be checked against each other. Types 5, 6 and 7 have the same count with
  // their sums exchanged between axes, and type 5 is three times the count of the flat type 1, 3 *
  // 185 = 555. Dividing a sum by the count gives the centre, for type 8 exactly 60 on each axis.
  const Moments kShapes[] = {
      {1, 23125, 1487500, 1677500, 1433750},     {2, 1656, 106338, 120018, 84456},
      {3, 3831, 277236, 245316, 195381},         {4, 3831, 195381, 277236, 245316},
      {5, 555, 35700, 40260, 28305},             {6, 555, 40260, 35700, 28305},
      {7, 555, 28305, 40260, 35700},             {8, 227586, 13655160, 13655160, 13655160},
      {9, 75196, 4523880, 4519860, 4511760},     {10, 15625, 968750, 968750, 937500},
      {11, 15204, 943400, 940030, 912240},       {12, 1122, 35310, 46221, 35904},
      {13, 4066, 243780, 243780, 243780},        {14, 3956, 253066, 280986, 199131},
      {15, 2956, 190148, 208888, 161102},        {16, 16450, 1968700, 2675100, 896525},
  };
  for (const Moments& want : kShapes) {
    SCOPED_TRACE(want.type);
    TestCube3D cube(want.type);
    ExpectMoments(MomentsOf(cube, want.type), want);
  }
}

TEST(TestCube2D, EveryShapeHasItsCountAndCoordinateSums) {
  // The first row is one slice of the three-dimensional type 1: 185 * 125 = 23125 and 11900 * 125
  // = 1487500.
  const Moments kShapes[] = {{1, 185, 11900, 13420, 0}, {2, 420, 28829, 30045, 0}};
  for (const Moments& want : kShapes) {
    SCOPED_TRACE(want.type);
    TestCube2D cube(want.type);
    ExpectMoments(MomentsOf(cube, want.type), want);
  }
}

TEST(TestCube3D, BigTubeStemHoldsItsVoxels) {
  TestCube3D cube(16);
  int stem = 0;
  // All 100 slices are scanned although the stem fills just ten of them, so voxels set in other
  // slices would raise the count.
  for (int z = 0; z < 100; ++z)
    for (int y = 90; y <= 154; ++y)
      for (int x = 116; x <= 124; ++x) stem += cube(x, y, z) == 1.0f;
  // 9 columns, 65 rows and 10 slices make 5850 voxels.
  EXPECT_EQ(stem, 9 * 65 * 10);
}

TEST(TestCube3D, UnknownTypeHasNoVoxels) {
  // The known types run from 1 to 16, so 0 and 17 test both ends. Such a cube has no array, and
  // its element count is 0.
  for (int type : {0, 17, -3}) {
    SCOPED_TRACE(type);
    TestCube3D cube(type);
    EXPECT_EQ(cube.data, nullptr);
    EXPECT_EQ(cube.NrOfElements(), 0);
  }
}

TEST(TestCube3D, PermutateExchangesAxes) {
  // Type 0 draws nothing, so StandardSize has to allocate the voxels before one can be set.
  TestCube3D cube(0);
  ASSERT_EQ(cube.StandardSize(), 0);
  cube(1, 2, 3) = 5.0f;
  // Kind 0 leaves the coordinates as they are, 1 exchanges x with y and 2 exchanges x with z. All
  // three calls therefore arrive at voxel (1, 2, 3).
  EXPECT_EQ(cube.permutate(1, 2, 3, 0), 5.0f);
  EXPECT_EQ(cube.permutate(2, 1, 3, 1), 5.0f);
  EXPECT_EQ(cube.permutate(3, 2, 1, 2), 5.0f);
}

TEST(TestCube3D, StreamOutput) {
  TestCube3D cube(1);
  std::ostringstream out;
  out << cube;
  EXPECT_EQ(out.str(),
            "TestDatacube\n1:Simple Y 3D 125*125*125\nDimension:3\nSize:\n1:125\n2:125\n3:125\n"
            "d:\n1:1\n2:1\n3:1\nFlags:1003\n");
}

TEST(TestCube2D, ShapesHoldTheirSampleVoxels) {
  // For type 1 the fork is at y = 65: the stem column x = 64 is still set there but empty at 66,
  // where the branches have moved apart.
  const Voxel kVoxels[] = {
      {1, 64, 0, 0, 1}, {1, 64, 64, 0, 1}, {1, 64, 65, 0, 1}, {1, 64, 66, 0, 0}, {1, 124, 124, 0, 1},
      {1, 5, 124, 0, 1}, {1, 63, 0, 0, 0},
      {2, 64, 123, 0, 1}, {2, 64, 124, 0, 0}, {2, 65, 0, 0, 1}, {2, 124, 0, 0, 1}, {2, 6, 124, 0, 1},
      {2, 123, 124, 0, 1}, {2, 63, 10, 0, 0},
  };
  std::unique_ptr<TestCube2D> cube;
  for (const Voxel& v : kVoxels) {
    if (!cube || cube->type != v.type) cube = std::make_unique<TestCube2D>(v.type);
    SCOPED_TRACE(testing::Message() << "type " << v.type << " at " << v.x << "," << v.y);
    EXPECT_EQ((*cube)(v.x, v.y), v.value);
  }
}

TEST(TestCube2D, ShowAndStreamOutput) {
  TestCube2D cube(1);
  EXPECT_EQ(cube.dim, 2);
  testing::internal::CaptureStdout();
  cube.showCube();
  const std::string shown = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match at the start only, so this tests the prefix. It
  // must hold because the line count below relies on a header of two lines.
  ASSERT_EQ(shown.rfind("Show TestCube 2D\nSize:125*125\n", 0), 0u);
  // Line x lists the pixels (x, y) for y = 0..124: row 64 is the stem and
  // the fork at y = 65.
  std::istringstream lines(shown);
  std::string line;
  // Two header lines and the rows for x = 0 to 63 are skipped, so the next line read is x = 64.
  for (int i = 0; i < 2 + 64; ++i) std::getline(lines, line);
  std::getline(lines, line);
  // The stem covers y = 0 to 65, which is 66 pixels, and 59 empty ones complete the 125.
  EXPECT_EQ(line, std::string(66, '*') + std::string(59, '.'));
  EXPECT_EQ(shown.substr(shown.size() - 2), "\n\n");

  std::ostringstream out;
  out << cube;
  EXPECT_EQ(out.str(),
            "TestDatacube 2D\n1:Simple Y 2D 125*125\nDimension:2\nSize:\n1:125\n2:125\n"
            "d:\n1:1\n2:1\nFlags:1003\n");
  // Type 9 exists in three dimensions but not here, so the flat cube stays without voxels.
  TestCube2D empty(9);
  EXPECT_EQ(empty.data, nullptr);
}

}  // namespace
