#include "tree/compartment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"
#include "tree/compartment_radius.h"

using treetest::MakeCube;

namespace {

constexpr auto& V = Vec;

// The small ball as written: every shell scanned whole, voxels outside the
// cube read 0. Only valid for thresholds above 0.
double LiteralSmallBall(const DataCube& cube, int mx, int my, int mz, double threshold) {
  const double bound = std::sqrt(static_cast<double>(cube.size[1]) * cube.size[1] +
                                 static_cast<double>(cube.size[2]) * cube.size[2] +
                                 static_cast<double>(cube.size[3]) * cube.size[3]);
  const double h =
      0.5 * std::min(cube.spaceing[1], std::min(cube.spaceing[2], cube.spaceing[3]));
  double radius = 0, candidate = 0;
  for (int i = 0; i < bound; ++i) {
    for (int dx = -i; dx <= i; ++dx)
      for (int dy = -i; dy <= i; ++dy)
        for (int dz = -i; dz <= i; ++dz) {
          const double d = cube.DCNorm(dx, dy, dz);
          if (!(d * d <= static_cast<double>(i) * i)) continue;
          if (cube.GetData(mx + dx, my + dy, mz + dz) < threshold) return radius;
          if (d >= candidate) candidate = d < 1e-10 ? h : d;
        }
    radius = candidate;
  }
  return radius;
}

}  // namespace

TEST(BallRadius, CentreBelowThresholdAndSingleVoxel) {
  auto cube = MakeCube(5, 5, 5);
  Compartment c(cube.get(), 1, V(2, 2, 2), V(1, 1, 1), nullptr, -1);
  EXPECT_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), 0.0);
  EXPECT_EQ(c.BigestBallAroundBeginningWithHugeBall(0.5), 0.0);
  (*cube)(2, 2, 2) = 1.0f;
  EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), 0.5);
  EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithHugeBall(0.5), 0.0);
  // The centre of a larger compartment is start + size / 2.
  Compartment box(cube.get(), 1, V(1, 1, 1), V(3, 3, 3), nullptr, -1);
  EXPECT_DOUBLE_EQ(box.BigestBallAroundBeginningWithSmallBall(0.5), 0.5);
}

// In a region filling the cube the ball stops at the shell that leaves the
// cube, also when the threshold is at or below 0 and outside voxels (read as
// 0) would never fail it.
TEST(BallRadius, StopsAtTheCubeEdgeForEveryThreshold) {
  auto cube = MakeCube(9, 9, 9);
  cube->SetAll(1.0f);
  Compartment c(cube.get(), 1, V(4, 4, 4), V(1, 1, 1), nullptr, -1);
  for (double threshold : {0.5, 0.0, -1.0}) {
    SCOPED_TRACE(threshold);
    EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(threshold), 4.0);
    EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithHugeBall(threshold), 4.0);
  }
  Compartment edge(cube.get(), 1, V(1, 4, 4), V(1, 1, 1), nullptr, -1);
  EXPECT_DOUBLE_EQ(edge.BigestBallAroundBeginningWithSmallBall(0.0), 1.0);
}

TEST(BallRadius, MethodsAndTheFallback) {
  auto cube = MakeCube(9, 9, 9);
  cube->SetAll(1.0f);
  (*cube)(6, 4, 4) = 0.0f;
  Compartment c(cube.get(), 1, V(4, 4, 4), V(1, 1, 1), nullptr, -1);
  EXPECT_DOUBLE_EQ(c.CalculateRadius(0.5, 1), 1.0);
  EXPECT_DOUBLE_EQ(c.CalculateRadius(0.5, 2), 1.0);
  testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(c.CalculateRadius(0.5, 3), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrong parameter, calculate radius with method (1)");
}

// Skipping what earlier shells tested must not change any result.
TEST(BallRadius, SmallBallMatchesTheWholeShellScan) {
  std::mt19937 rng(7);
  struct Spacing {
    double x, y, z;
  };
  for (Spacing s : {Spacing{1, 1, 1}, Spacing{1, 1, 2}, Spacing{0.3, 0.3, 0.7}, Spacing{2, 1, 0.5}}) {
    SCOPED_TRACE(s.z);
    auto cube = MakeCube(15, 14, 13, s.x, s.y, s.z);
    // A blob: a ball of random radius plus noise.
    for (int z = 0; z < 13; ++z)
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 15; ++x) {
          const double r = std::sqrt((x - 7.0) * (x - 7) + (y - 6.0) * (y - 6) + (z - 6.0) * (z - 6));
          (*cube)(x, y, z) = r < 5 ? 1.0f - (rng() % 100) / 400.0f : (rng() % 100) / 100.0f;
        }
    for (int trial = 0; trial < 30; ++trial) {
      const int x = 3 + rng() % 9, y = 3 + rng() % 8, z = 3 + rng() % 7;
      const double threshold = 0.2 + (rng() % 70) / 100.0;
      Compartment c(cube.get(), 1, V(x, y, z), V(1, 1, 1), nullptr, -1);
      ASSERT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(threshold),
                       LiteralSmallBall(*cube, x, y, z, threshold))
          << x << "," << y << "," << z << " t=" << threshold;
    }
  }
}

// Balls that reach the cube's faces, and cubes of different spacing taken in
// turn, give the same radii as the whole-shell scan.
TEST(BallRadius, SmallBallMatchesTheScanAtFacesAndAcrossCubes) {
  std::mt19937 rng(3);
  auto fine = MakeCube(12, 11, 10, 0.5, 0.5, 1.5);
  auto coarse = MakeCube(12, 11, 10, 1, 1, 1);
  for (DataCube* cube : {fine.get(), coarse.get()})
    for (int k = 0; k < cube->NrOfElements(); ++k)
      cube->data[k] = (rng() % 100) < 97 ? 1.0f : 0.0f;
  for (int trial = 0; trial < 200; ++trial) {
    DataCube* cube = trial % 2 == 0 ? fine.get() : coarse.get();
    const int x = rng() % 12, y = rng() % 11, z = rng() % 10;
    Compartment c(cube, 1, V(x, y, z), V(1, 1, 1), nullptr, -1);
    ASSERT_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), LiteralSmallBall(*cube, x, y, z, 0.5))
        << trial << ": " << x << "," << y << "," << z;
  }
}

// A plane cube has no z spacing to read: its ball is a disc.
TEST(BallRadius, PlaneCubesGrowDiscs) {
  DataCube plane(2);
  plane.size[1] = 9;
  plane.size[2] = 9;
  plane.spaceing[1] = plane.spaceing[2] = 1;
  ASSERT_EQ(plane.MallocCube(), 0);
  plane.SetAll(1.0f);
  Vector<int> start(2), size(2);
  start[1] = start[2] = 4;
  size[1] = size[2] = 1;
  Compartment c(&plane, 1, start, size, nullptr, -1);
  EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), 4.0);
  EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithHugeBall(0.5), 4.0);
  plane(6, 4) = 0.0f;
  EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), 1.0);
}

// With a z spacing below 1 the offsets on the z axis at the box edge lie well
// inside the radius; they are new in their shell and must be tested there.
TEST(BallRadius, SmallBallTestsTheBoxEdgeOnTheAxisOfAFineSpacing) {
  struct EdgeCase {
    const char* name;
    double sx, sy, sz;
    int dx, dy, dz;  // the one voxel below the threshold, from the centre
  };
  const EdgeCase kCases[] = {
      {"z spacing 0.5, +z", 1, 1, 0.5, 0, 0, 4},
      {"z spacing 0.5, -z", 1, 1, 0.5, 0, 0, -5},
      {"z spacing 0.25", 1, 1, 0.25, 0, 0, 3},
      {"z spacing 0.25, off the axis", 1, 1, 0.25, 1, 0, 6},
      {"x and y spacing 0.3, z 0.2", 0.3, 0.3, 0.2, 0, 0, 5},
      {"z spacing far below a voxel count", 1, 1, 1e-9, 0, 0, 3},
      {"z spacing far below, off the axis", 1, 1, 1e-9, 2, 1, -4},
  };
  for (const EdgeCase& e : kCases) {
    SCOPED_TRACE(e.name);
    auto cube = MakeCube(21, 21, 21, e.sx, e.sy, e.sz);
    cube->SetAll(1.0f);
    (*cube)(10 + e.dx, 10 + e.dy, 10 + e.dz) = 0.0f;
    Compartment c(cube.get(), 1, V(10, 10, 10), V(1, 1, 1), nullptr, -1);
    EXPECT_DOUBLE_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5),
                     LiteralSmallBall(*cube, 10, 10, 10, 0.5));
  }
}

// One voxel below the threshold anywhere near the centre, for spacings above,
// at and below 1 on each axis: the tabled shells stop where the scan stops.
TEST(BallRadius, SmallBallMatchesTheScanForOneLowVoxelAndManySpacings) {
  std::mt19937 rng(11);
  const double kSteps[] = {0.2, 0.45, 1, 1.7};
  for (double sx : kSteps)
    for (double sy : kSteps)
      for (double sz : kSteps) {
        auto cube = MakeCube(17, 17, 17, sx, sy, sz);
        cube->SetAll(1.0f);
        for (int trial = 0; trial < 8; ++trial) {
          const int x = 8 + static_cast<int>(rng() % 13) - 6;
          const int y = 8 + static_cast<int>(rng() % 13) - 6;
          const int z = 8 + static_cast<int>(rng() % 13) - 6;
          (*cube)(x, y, z) = 0.0f;
          Compartment c(cube.get(), 1, V(8, 8, 8), V(1, 1, 1), nullptr, -1);
          ASSERT_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5),
                    LiteralSmallBall(*cube, 8, 8, 8, 0.5))
              << sx << "," << sy << "," << sz << " low voxel " << x << "," << y << "," << z;
          (*cube)(x, y, z) = 1.0f;
        }
      }
}

// Balls grown after the kept offsets were freed are those grown before, in
// any order, on a cube with unequal spacings.
TEST(BallRadius, SameBallsAfterTheOffsetsAreFreed) {
  auto cube = MakeCube(15, 13, 11, 0.7, 1.1, 1.6);
  for (int z = 0; z < 11; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 15; ++x) {
        const double d2 = (x - 7.0) * (x - 7) * 0.49 + (y - 6.0) * (y - 6) * 1.21 +
                          (z - 5.0) * (z - 5) * 2.56;
        (*cube)(x, y, z) = d2 < 30 ? 1.0f : 0.0f;
      }
  const int kCentres[][3] = {{7, 6, 5}, {1, 1, 1}, {9, 6, 4}, {14, 12, 10}, {5, 8, 6}};
  std::vector<double> first;
  for (const auto& p : kCentres) {
    Compartment c(cube.get(), 1, V(p[0], p[1], p[2]), V(1, 1, 1), nullptr, -1);
    first.push_back(c.BigestBallAroundBeginningWithSmallBall(0.5));
    EXPECT_EQ(first.back(), LiteralSmallBall(*cube, p[0], p[1], p[2], 0.5));
  }
  EXPECT_GT(first[0], 2.0);
  ReleaseBallTable();
  for (size_t k = std::size(kCentres); k-- > 0;) {
    SCOPED_TRACE(k);
    const auto& p = kCentres[k];
    Compartment c(cube.get(), 1, V(p[0], p[1], p[2]), V(1, 1, 1), nullptr, -1);
    EXPECT_EQ(c.BigestBallAroundBeginningWithSmallBall(0.5), first[k]);
    ReleaseBallTable();
  }
}
