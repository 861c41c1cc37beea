/*
 * Checks the DataCube voxel container: allocation and ownership, indexing, copying, arithmetic,
 * byte packing and text output. Tests build small cubes through MakeCube, which sets sizes and
 * spacings before it allocates, because MallocCube takes the voxel count from the sizes. They then
 * compare voxels, flags and return codes with numbers worked out by hand. Sizes, starts and
 * spacings are indexed from 1, while voxel coordinates and linear indices start at 0.
 */
#include "volume/datacube.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

void SetSize(DataCube& c, int x, int y, int z) {
  c.size[1] = x;
  c.size[2] = y;
  c.size[3] = z;
}

// A 3-D cube of the given size with all voxels 0.
void MakeCube(DataCube& c, int x, int y, int z) {
  SetSize(c, x, y, z);
  for (int i = 1; i <= 3; ++i) c.spaceing[i] = 1.0;
  // ASSERT_EQ leaves this helper only, so the calling test goes on even when the allocation
  // failed.
  ASSERT_EQ(c.MallocCube(), 0);
}

// EXPECT_EXIT matches its pattern against the standard error of the child process, while the
// messages tested here go to standard output. Both buffers are flushed before dup2, so that text
// already waiting does not land in front of the message, which the patterns anchor with ^.
void StdoutToStderr() {
  std::fflush(stdout);
  std::cout.flush();
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(DataCube, MallocCubeGivesZeroedOwnedVoxels) {
  DataCube c(3);
  EXPECT_EQ(c.flags, 1001);
  EXPECT_EQ(c.allocated, 0);
  EXPECT_EQ(c.data, nullptr);
  MakeCube(c, 2, 3, 4);
  EXPECT_EQ(c.NrOfElements(), 24);
  EXPECT_EQ(c.flags, 1003);
  EXPECT_EQ(c.allocated, 1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(c(i), 0.f);

  DataCube plane(2);
  plane.size[1] = 4;
  plane.size[2] = 5;
  EXPECT_EQ(plane.NrOfElements(), 20);
  // For one dimension the count is -1 rather than a product of sizes.
  DataCube line(1);
  EXPECT_EQ(line.NrOfElements(), -1);
}

TEST(DataCube, MallocCubeRefusesSizesItCannotHold) {
  struct Case {
    const char* name;
    int x, y, z;
  };
  // 65536 * 32768 is 2147483648, one more than a 32-bit int can hold, so the last case catches a
  // limit that is off by one. In the case before it each size fits an int and just the product
  // does not.
  const Case kCases[] = {
      {"negative", 2, -3, 4},
      {"product beyond int", 50000, 50000, 50000},
      {"product just beyond int", 65536, 32768, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(3);
    SetSize(cube, c.x, c.y, c.z);
    CaptureStdout();
    // Here 1003 is the error code of the refused allocation. The flags must stay at 1001, although
    // 1003 is also the value they take after a successful one.
    EXPECT_EQ(cube.MallocCube(), 1003);
    EXPECT_EQ(GetCapturedStdout(), "No Memory left! Quit!\n");
    EXPECT_EQ(cube.data, nullptr);
    EXPECT_EQ(cube.allocated, 0);
    EXPECT_EQ(cube.flags, 1001);
  }
}

TEST(DataCube, VoxelsLieXFastestThenYThenZ) {
  DataCube c(3);
  MakeCube(c, 2, 3, 4);
  // The linear index is x + y * 2 + z * 2 * 3, here 1 + 4 + 18 = 23, the last voxel.
  c(1, 2, 3) = 5.f;
  EXPECT_EQ(c(23), 5.f);
  EXPECT_EQ(c.GetData(23), 5.f);
  Vector<int> p(3);
  p[1] = 1;
  p[2] = 2;
  p[3] = 3;
  EXPECT_EQ(c[p], 5.f);
  EXPECT_EQ(c.GetData(1, 2, 3), 5.f);
  // With two coordinates the slice is 0, so the index is 1 + 1 * 2 = 3.
  c(1, 1) = 2.f;
  EXPECT_EQ(c(3), 2.f);
  EXPECT_EQ(c.GetDataPointer(), c.data);
}

TEST(DataCube, CheckedAccessIgnoresOutsideCoordinates) {
  DataCube c(3);
  MakeCube(c, 2, 3, 4);
  c.SetAll(1.f);
  struct Case {
    int x, y, z;
  };
  // Without a range check (2, 0, 0) would give index 2, which is voxel (0, 1, 0), and (0, 3, 0)
  // would give index 6. Since the cube is filled with 1, both a read of such a neighbour and a
  // write into it would show.
  const Case kOutside[] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (const Case& o : kOutside) {
    SCOPED_TRACE(testing::Message() << o.x << "," << o.y << "," << o.z);
    EXPECT_EQ(c.GetData(o.x, o.y, o.z), 0.f);
    c.SetData(o.x, o.y, o.z, 7.f);
  }
  c.SetData(-1, 7.f);
  c.SetData(24, 7.f);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(c(i), 1.f);
  c.SetData(23, 3.f);
  c.SetData(1, 2, 3, 4.f);
  EXPECT_EQ(c(23), 4.f);
}

TEST(DataCube, ShapeCopyHoldsZerosUntilAssigned) {
  DataCube c(3);
  MakeCube(c, 2, 3, 4);
  c.start[1] = 5;
  c.spaceing[3] = 2.5;
  for (int i = 0; i < 24; ++i) c(i) = static_cast<float>(i);
  // The copy constructor takes over geometry and allocates an array of its own, but leaves the
  // values behind; the assignment below brings them.
  DataCube copy(c);
  EXPECT_EQ(copy.dim, 3);
  EXPECT_EQ(copy.start[1], 5);
  EXPECT_EQ(copy.spaceing[3], 2.5);
  EXPECT_EQ(copy.flags, 1003);
  EXPECT_EQ(copy.allocated, 1);
  EXPECT_NE(copy.data, c.data);
  EXPECT_EQ(copy(23), 0.f);
  copy = c;
  EXPECT_EQ(copy(23), 23.f);
  copy(0) = -1.f;
  EXPECT_EQ(c(0), 0.f);

  // The subtraction works in place on the left cube, so its result needs no target: voxel 0
  // becomes 0 - (-1) = 1 and voxel 23 becomes 23 - 23 = 0.
  c - copy;
  EXPECT_EQ(c(0), 1.f);
  EXPECT_EQ(c(23), 0.f);
}

// The voxel counts are 24 and 25. GoogleTest runs suites whose name ends in DeathTest before the
// others, which keeps the forking tests ahead of anything that may start threads.
TEST(DataCubeDeathTest, AssigningAnotherVoxelCountEndsProcess) {
  DataCube a(3), b(3);
  MakeCube(a, 2, 3, 4);
  MakeCube(b, 5, 5, 1);
  EXPECT_EXIT(
      {
        StdoutToStderr();
        a = b;
      },
      testing::ExitedWithCode(1),
      "^DataCube:operator=: DataCube must have the same number of Elements!\n");
  EXPECT_EXIT(
      {
        StdoutToStderr();
        a - b;
      },
      testing::ExitedWithCode(1),
      "^DataCube:operator-: DataCube must have the same number of Elements!\n");
}

TEST(DataCube, CopyBlockClipsAtBothCubes) {
  DataCube source(3), target(3);
  MakeCube(source, 3, 3, 3);
  MakeCube(target, 2, 2, 2);
  for (int i = 0; i < 27; ++i) source(i) = static_cast<float>(i + 1);
  target.SetAll(-1.f);
  Vector<int> from(3), size(3), to(3);
  // Source block (2..3, 0..1, 0..1) is half outside the source; it lands at
  // target (1..2, 0..1, 0..1), half outside the target.
  from[1] = 2;
  from[2] = 0;
  from[3] = 0;
  size[1] = 2;
  size[2] = 2;
  size[3] = 2;
  to[1] = 1;
  to[2] = 0;
  to[3] = 0;
  // Along x just one column survives both clips: source 2 goes to target 1, while source 3 and its
  // target 2 do not exist. Clipping is no error, so the result is still 0.
  EXPECT_EQ(target.CopyDataCubeIntoDataCube(&source, from, size, to), 0);
  for (int y = 0; y < 2; ++y)
    for (int z = 0; z < 2; ++z) {
      EXPECT_EQ(target(0, y, z), -1.f);
      EXPECT_EQ(target(1, y, z), source(2, y, z));
    }
}

TEST(DataCube, MultiVectorRoundTrip) {
  DataCube c(3);
  MakeCube(c, 2, 3, 4);
  for (int i = 0; i < 24; ++i) c(i) = static_cast<float>(i) * 0.5f;
  MultiVector<float> mv;
  EXPECT_EQ(c.CopyIntoMultiVector(mv), 0);
  EXPECT_EQ(mv.ndims, 3);
  EXPECT_EQ(mv.total, 24);
  EXPECT_EQ(mv.dims[1], 2);
  EXPECT_EQ(mv.dims[3], 4);
  // The MultiVector counts from 1 where the cube counts from 0, in linear indices and coordinates
  // alike; x runs fastest in both.
  EXPECT_EQ(mv[1], c(0, 0, 0));
  EXPECT_EQ(mv[2], c(1, 0, 0));
  Array<int> p(3);
  p[1] = 2;
  p[2] = 3;
  p[3] = 4;
  EXPECT_EQ(mv[p], c(1, 2, 3));

  for (int k = 1; k <= 24; ++k) mv[k] = -static_cast<float>(k);
  EXPECT_EQ(c.CopyFromMultiVector(mv), 0);
  EXPECT_EQ(c(0), -1.f);
  EXPECT_EQ(c(23), -24.f);
}

TEST(DataCube, NormMinAndMax) {
  DataCube c(3);
  MakeCube(c, 2, 2, 1);
  c.spaceing[1] = 0.5;
  c.spaceing[2] = 0.5;
  c.spaceing[3] = 2.0;
  // The steps are weighted by the spacings: 0.5² + 0.5² + 2² = 4.5.
  EXPECT_DOUBLE_EQ(c.DCNorm(1, 1, 1), std::sqrt(4.5));

  c(0) = 3.f;
  c(1) = -2.f;
  c(2) = 7.f;
  c(3) = 1.f;
  EXPECT_EQ(c.maxValue(), 7.f);
  EXPECT_EQ(c.minValue(), -2.f);
  // The start values lie outside the data, so results that were not written would be noticed.
  float lo = 100, hi = -100;
  c.CalcualteMinAndMax(lo, hi);
  EXPECT_EQ(lo, -2.f);
  EXPECT_EQ(hi, 7.f);
}

TEST(DataCube, SleepPacksBytesAndWakeupScalesToOne) {
  DataCube c(3);
  MakeCube(c, 2, 2, 1);
  c(0) = 0.f;
  c(1) = 1.f;
  c(2) = 2.f;
  c(3) = 0.5f;
  // Calls in the wrong state are reported and change nothing: 1 for waking a cube that is awake, 2
  // for putting a sleeping one to sleep.
  EXPECT_EQ(c.wakeup(), 1);
  EXPECT_EQ(c.sleep(), 0);
  EXPECT_EQ(c.sleeping, 1);
  EXPECT_EQ(c.allocated, 0);
  EXPECT_EQ(c.sleepData[1], 127);
  EXPECT_EQ(c.sleepData[2], 255);
  EXPECT_EQ(c.sleep(), 2);
  EXPECT_EQ(c.wakeup(), 0);
  EXPECT_EQ(c.sleeping, 0);
  EXPECT_EQ(c.sleepData, nullptr);
  EXPECT_FLOAT_EQ(c(1), 127 / 255.0f);
  EXPECT_FLOAT_EQ(c(2), 1.0f);
  EXPECT_FLOAT_EQ(c(3), 63 / 255.0f);
}

TEST(DataCube, SleepingCubeCanBeDestroyed) {
  // The float array is gone while sleeping: destruction frees only the bytes.
  auto* c = new DataCube(3);
  MakeCube(*c, 3, 1, 1);
  (*c)(0) = 1.f;
  EXPECT_EQ(c->sleep(), 0);
  delete c;
}

TEST(DataCube, SleepOfAFlatOrNegativeCube) {
  DataCube zero(3);
  MakeCube(zero, 2, 1, 1);
  EXPECT_EQ(zero.sleep(), 0);
  EXPECT_EQ(zero.sleepData[0], 0);

  // The factor 255 / max is negative here; the packed bytes keep the sign
  // turned around, as the formula gives.
  DataCube negative(3);
  MakeCube(negative, 2, 1, 1);
  negative(0) = -1.f;
  negative(1) = -2.f;
  EXPECT_EQ(negative.sleep(), 0);
  EXPECT_EQ(negative.sleepData[0], 255);
  // The maximum is -1, so the factor is -255 and -2 becomes 510, of which the low byte 254 is
  // kept.
  EXPECT_EQ(negative.sleepData[1], 510 & 0xFF);
}

TEST(DataCube, FreeMemoryDropsOnlyOwnedVoxels) {
  // This array lives on the stack, so freeing it through the cube would be undefined behaviour;
  // allocated stays 0 for a pointer set from outside.
  float outside[4] = {1, 2, 3, 4};
  DataCube c(3);
  MakeCube(c, 2, 2, 1);
  c.freeMemory();
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(c.allocated, 0);
  c.SetDataPointer(outside);
  EXPECT_EQ(c(3), 4.f);
  c.freeMemory();  // not owned: must not be freed
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(outside[3], 4.f);
}

TEST(DataCube, PrintAndStreamOutput) {
  DataCube c(3);
  MakeCube(c, 2, 1, 1);
  c(0) = 0.5f;
  c(1) = 2.f;
  CaptureStdout();
  c.print();
  EXPECT_EQ(GetCapturedStdout(), "0.5 2 \n");

  std::ostringstream out;
  out << c;
  EXPECT_EQ(out.str(),
            "DataCube Volume:Volume\nDimension3\nStart:\n1:0\n2:0\n3:0\n\nSize:\n1:2\n2:1\n3:1\n\n"
            "d:\n1:1\n2:1\n3:1\n\nFlags:1003\nAllocated:1\n");

  // Const and non-const cubes select different stream operators with different texts, so the
  // reference to const is needed to reach the second one.
  const DataCube& constant = c;
  std::ostringstream cout_;
  cout_ << constant;
  EXPECT_EQ(cout_.str(),
            "Datacube\nDimension:3\nSize:\n1:2\n2:1\n3:1\n\nd:\n1:1\n2:1\n3:1\n\nFlags:1003\n");
}

TEST(DataCube, XmlStubsTouchNoFile) {
  DataCube c(3);
  const std::string path = TempPath("cube.xml");
  EXPECT_EQ(c.WriteToXML(path.c_str()), 0);
  EXPECT_EQ(c.ReadFromXML(path.c_str()), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
