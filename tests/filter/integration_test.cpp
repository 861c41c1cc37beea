/*
 * Checks sums over boxes and balls of voxels: an Integration runs over the part of a Volume that
 * lies in its cube and adds up what the current integrant yields, a count of voxels or their
 * values. Cube and integrant are handed over by pointer and must live as long as they are in use.
 * Ball weights are computed on first use and kept until the radii change.
 */
#include "filter/integration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cube of the given sizes with value v(x, y, z) = 1 + x + 10 y + 100 z.
void MakeCube(DataCube& c, int nx, int ny, int nz) {
  // An nz of 0 asks for a 2-D cube. The sizes have to be set before MallocCube, which allocates
  // from them.
  c.dim = nz > 0 ? 3 : 2;
  c.size.Reset(c.dim);
  c.start.Reset(c.dim);
  c.spaceing.Reset(c.dim);
  c.spaceing.SetOne();
  c.size[1] = nx;
  c.size[2] = ny;
  if (nz > 0) c.size[3] = nz;
  ASSERT_EQ(c.MallocCube(), 0);
  const int n = c.NrOfElements();
  for (int i = 0; i < n; ++i) {
    const int x = i % nx, y = (i / nx) % ny, z = i / (nx * ny);
    c.data[i] = static_cast<float>(1 + x + 10 * y + 100 * z);
  }
}

// x, y, z is the lowest voxel and sx, sy, sz the extent, so the box covers x to x + sx - 1 and may
// reach outside the cube.
Volume Box3(int x, int y, int z, int sx, int sy, int sz) {
  return Volume(GEOMETRY_BOX, x, y, z, sx, sy, sz, 1, 1, 1);
}

TEST(Integration, BoxesAreClippedToTheCube) {
  DataCube c;
  MakeCube(c, 4, 3, 2);
  VolumeIntegrant count;
  MassIntegrant mass;
  Integration integ(&c, &count);
  struct Case { const char* name; int x, y, z, sx, sy, sz; float voxels; };
  // For the low faces, x runs from -2 to 1, y from -1 to 1 and z from -5 to 1; two positions per
  // axis remain, which makes 8 voxels.
  const Case kCases[] = {
      {"inside", 1, 1, 0, 2, 2, 2, 8},
      {"whole cube", 0, 0, 0, 4, 3, 2, 24},
      {"over the low faces", -2, -1, -5, 4, 3, 7, 8},
      {"over the high faces", 3, 2, 1, 5, 5, 5, 1},
      {"outside", 4, 0, 0, 2, 2, 2, 0},
      {"empty size", 1, 1, 1, 0, 2, 2, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Volume box = Box3(k.x, k.y, k.z, k.sx, k.sy, k.sz);
    float r = -1;
    integ.SetIntegrant(&count);
    ASSERT_EQ(integ.execute(r, box), 0);
    EXPECT_EQ(r, k.voxels);
  }
  // Values at absolute positions: voxels (3, 2, 1) and (2, 2, 1).
  Volume corner = Box3(2, 2, 1, 9, 9, 9);
  float r = 0;
  integ.SetIntegrant(&mass);
  ASSERT_EQ(integ.execute(r, corner), 0);
  EXPECT_EQ(r, (1 + 3 + 20 + 100) + (1 + 2 + 20 + 100));
}

TEST(Integration, DomainErrors) {
  DataCube c2, c3, c1(1);
  MakeCube(c2, 3, 3, 0);
  MakeCube(c3, 3, 3, 3);
  c1.size[1] = 3;
  c1.MallocCube();
  VolumeIntegrant count;
  Integration on2(&c2, &count), on3(&c3, &count), on1(&c1, &count);
  Volume box3 = Box3(0, 0, 0, 2, 2, 2);
  Volume line(1);
  Volume odd(static_cast<GeometryType>(7), 0, 0, 0, 1, 1, 1, 1, 1, 1);
  Volume flat(GEOMETRY_BALL, 1, 1, 1, 0, 1, 1, 1, 1, 1);
  Volume negative(GEOMETRY_BALL, 1, 1, 1, 1, -2, 1, 1, 1, 1);
  struct Case { const char* name; Integration* in; Volume* v; int code; };
  const Case kCases[] = {
      {"3-D domain on a 2-D cube", &on2, &box3, 4004},
      {"1-D cube", &on1, &line, 4003},
      {"unknown geometry", &on3, &odd, 4001},
      {"ball radius 0", &on3, &flat, 4001},
      {"negative ball radius", &on3, &negative, 4001},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    float r = 5;
    EXPECT_EQ(k.in->execute(r, *k.v), k.code);
    // A mismatch of dimensions must leave the result untouched; for the other codes its value is
    // left open.
    if (k.code == 4004) {
      EXPECT_EQ(r, 5);
    }
  }
  EXPECT_EQ(on3.GetBallRadSet(), 0);
}

TEST(Integration, CellWeightsFromCornersAndSubdivision) {
  // A cell counts by its corners. Those at (-0.5, 0.9) and (0.5, 0.9) give 0.25 + 0.81 = 1.06 > 1
  // and lie outside the unit circle, so the cell weighs 0 although (0, 0.9) is inside.
  Integration in;
  // All corners inside, a corner exactly on the ellipse counts as inside.
  EXPECT_EQ(in.calculate_locale_volume(0, 0, 1, 1, 0.5f, -1, 1, 0, 0, 3, 2), 0.5f);
  EXPECT_EQ(in.calculate_locale_volume(0, 0, 0, 2, 2, 2, 1, 0, 1, 0, 1, 0, 1, 3, 2), 1.0f);
  // No corner inside, though the ellipse cuts into the cell.
  EXPECT_EQ(in.calculate_locale_volume(0, 0, 1, 1, 1, -0.5f, 0.5f, 0.9f, 1.9f, 3, 2), 0.0f);
  // Depth 0: a partly covered cell counts half.
  EXPECT_EQ(in.calculate_locale_volume(0, 0, 1, 1, 1, 0.5f, 1.5f, -0.5f, 0.5f, 0, 2), 0.5f);
  // One level down: of the quarters of [0.5, 1.5]^2 only the one at (0.5,
  // 0.5) is partly inside, and counts half of its quarter.
  EXPECT_EQ(in.calculate_locale_volume(0, 0, 1, 1, 1, 0.5f, 1.5f, 0.5f, 1.5f, 1, 2), 0.125f);
}

TEST(Integration, BallWeightsAreCachedPerRadii) {
  DataCube c;
  MakeCube(c, 7, 7, 7);
  VolumeIntegrant count;
  Integration integ(&c, &count);
  Volume ball(GEOMETRY_BALL, 3, 3, 3, 2, 2, 2, 1, 1, 1);
  float centred = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(integ.execute(centred, ball), 0);
  // Moves the centre but keeps the radii, so the weights are reused and their message appears
  // once. Both balls lie wholly inside the cube, hence the equal counts.
  ball.SetStart(2, 3, 4);
  float moved = 0;
  ASSERT_EQ(integ.execute(moved, ball), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "calculate weights for sphere integration...done\n");
  EXPECT_EQ(moved, centred);
  EXPECT_EQ(integ.GetBallRadX(), 2);
  EXPECT_EQ(integ.GetBallRadSet(), 1);
  // Whole voxels near the centre, partial ones at the rim; the total comes
  // close to the ellipsoid's volume 4/3 pi r^3 = 33.5.
  EXPECT_EQ(integ.ballWeights(2, 2, 2), 1.0f);
  EXPECT_EQ(integ.ballWeights(0, 0, 0), 0.0f);
  EXPECT_GT(integ.ballWeights(0, 2, 2), 0.0f);
  EXPECT_LT(integ.ballWeights(0, 2, 2), 1.0f);
  EXPECT_NEAR(centred, 33.5f, 1.0f);

  // Changing one radius is enough to have the weights computed again.
  ball.size[3] = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(integ.execute(moved, ball), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "calculate weights for sphere integration...done\n");
  EXPECT_EQ(integ.GetBallRadZ(), 1);
}

TEST(Integration, BallsNearAFaceUseTheVoxelsInsideWithTheirOffsetWeights) {
  DataCube c;
  MakeCube(c, 5, 5, 0);
  MassIntegrant mass;
  Integration integ(&c, &mass);
  Volume ball(GEOMETRY_BALL, 0, 2, 2, 1, 1, 1);
  float r = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(integ.execute(r, ball), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "calculate weights for circle integration\n");
  float expect = 0;
  // The table index is the offset from the centre plus the radius: x - 0 + 2 and y - 2 + 1. Voxels
  // at negative x are missing from the sum, and the remaining weights are not scaled up for them.
  for (int y = 1; y <= 3; ++y)
    for (int x = 0; x <= 2; ++x) expect += c(x, y) * integ.ballWeights(x + 2, y - 1);
  EXPECT_FLOAT_EQ(r, expect);
}

}  // namespace
