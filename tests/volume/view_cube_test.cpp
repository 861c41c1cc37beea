/*
 * Checks how a ViewCube turns the float voxels of a DataCube into bytes, by a linear look-up or by
 * a maximum projection over a slab of z slices. Most tests fill a small cube, build the view while
 * stdout is captured, and compare bytes worked out by hand. The projection is also compared with
 * PlainProjection, a direct reference that reads the slab slice by slice. The rest covers the
 * progress text, the slice pointers and the process exit when the view is too small.
 */
#include "volume/view_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A 1 x 1 x n cube holding the given values along z.
void Column(DataCube& c, const std::vector<float>& values) {
  // Axes count from 1 in size but data is flat and counts from 0. The sizes must be set before
  // MallocCube, which gets no other word of how much to allocate.
  c.size[1] = 1;
  c.size[2] = 1;
  c.size[3] = static_cast<int>(values.size());
  ASSERT_EQ(c.MallocCube(), 0);
  for (size_t i = 0; i < values.size(); ++i) c.data[i] = values[i];
}

TEST(ViewCube, DefaultCMakesTheArrayAndReportsItsSize) {
  testing::internal::CaptureStdout();
  ViewCube view(4, 5, 6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Create new view cube...done. Size :4*5*6\n");
  EXPECT_NE(view.GetDataPointer(), nullptr);
  EXPECT_EQ(view.sx * view.sy * view.sz, 120);
}

// The expected bytes follow value * (255 / maximum) * (contrast / 50) + brightness, cut to an
// integer. With maximum 2 the scale is 127.5, so 1.0 gives 127, then 137 with brightness 10, and
// 255 at contrast 100. With maximum 0 the voxels add nothing and the brightness 20 is left.
TEST(ViewCube, LinearLookUpMapsByContrastAndBrightness) {
  struct Case {
    const char* name;
    std::vector<float> values;  // the maximum sets the scale
    int contrast, brightness;
    std::vector<int> bytes;
  };
  const Case kCases[] = {
      {"contrast 50, brightness 0", {2.0f, 1.0f, 0.0f}, 50, 0, {255, 127, 0}},
      {"brightness shifts", {2.0f, 1.0f, 0.0f}, 50, 10, {255, 137, 10}},
      {"contrast stretches", {2.0f, 1.0f, 0.0f}, 100, 0, {255, 255, 0}},
      {"defaults", {2.0f, 1.0f, 0.0f}, 50, 50, {255, 177, 50}},
      // 255/255 * v: 254.5 is above 254, 254 is not, below 0 is 0.
      {"clamping", {255.0f, 254.5f, 254.0f, -3.0f}, 50, 0, {255, 255, 254, 0}},
      {"maximum 0", {0.0f, -1.0f}, 50, 20, {20, 20}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(3);
    Column(cube, c.values);
    // GoogleTest allows one stdout capture at a time, so it has to end before the next case starts
    // its own.
    testing::internal::CaptureStdout();
    ViewCube view(&cube, VIEW_LINEAR, c.contrast, c.brightness);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(view.sz, static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(view.data[i], c.bytes[i]) << i;
  }
}

// Contrast and brightness are left out, which pins both defaults to 50. The scale is 255 / 2 =
// 127.5; the minimum is reported but does not enter it.
TEST(ViewCube, LinearLookUpReportsItsSteps) {
  DataCube cube(3);
  Column(cube, {2.0f, 1.0f, 0.5f});
  testing::internal::CaptureStdout();
  ViewCube view(&cube, VIEW_LINEAR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Create new view cube...done. Size :1*1*3\n"
            "wd:Write data using linear look up table...\n"
            "contrast:50(0..100)\n"
            "brightness:50(0..100)\n"
            "Source cube has 3 elements\n"
            "min value:0.5\n"
            "max value:2\n"
            "pre scale factor:127.5\n"
            "wd:done.\n");
}

// The slab of slice z runs from z - n to z + n - 1, one slice further down than up. The scale is
// 255 / 4 = 63.75, and contrast 0 means a factor of 1.
TEST(ViewCube, ProjectionTakesTheBrightestOfTheSlab) {
  // Slices 0..11 along z; the maximum 4.0 sits at z = 2.
  const std::vector<float> values = {0, 0, 4.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f};
  struct Case {
    const char* name;
    TypeOfCreation type;
    int contrast, brightness;
    int z;
    int byte;
  };
  const Case kCases[] = {
      // n = 5 at z = 0 sees -5..4: the maximum two slices away.
      {"slab reaches the maximum", VIEW_MAX_INTENSITY_5, 0, 0, 0, 255},
      // z = 7 sees 2..11: the maximum is at its lowest slice.
      {"lowest slice of the slab", VIEW_MAX_INTENSITY_5, 0, 0, 7, 255},
      // z = 8 sees 3..12: only 1.0 (63.75).
      {"maximum out of the slab", VIEW_MAX_INTENSITY_5, 0, 0, 8, 63},
      // (contrast + 50) / 50 = 2 by default: 127.5 + 50 > 254.
      {"defaults", VIEW_MAX_INTENSITY_5, 50, 50, 8, 177},
      {"n = 10 reaches further", VIEW_MAX_INTENSITY_10, 0, 0, 11, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(3);
    Column(cube, values);
    testing::internal::CaptureStdout();
    ViewCube view(&cube, c.type, c.contrast, c.brightness);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(view.data[c.z], c.byte);
  }
}

// With scale 255, factor 2 and brightness 50, the value 0.4 lands exactly on 254. So 0.39 gives
// 248.9, cut to 248, while 0.41 gives 259.1 and becomes 255.
TEST(ViewCube, ProjectionDefaultsSaturateAboveFourTenths) {
  DataCube cube(3);
  Column(cube, {0.0f, 0.41f, 0.39f, 1.0f});
  // Put the values into separate columns so that slabs do not mix them:
  // a 4 x 1 x 1 cube.
  cube.size[1] = 4;
  // Reshaping after the allocation works because 4 * 1 * 1 voxels fill the same array as 1 * 1 *
  // 4.
  cube.size[3] = 1;
  testing::internal::CaptureStdout();
  ViewCube view(&cube, VIEW_MAX_INTENSITY_5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(view.data[0], 50);
  EXPECT_EQ(view.data[1], 255);
  EXPECT_EQ(view.data[2], 248);
  EXPECT_EQ(view.data[3], 255);
  EXPECT_NE(out.find("create view cube using max intensity projection using5 slices\n"),
            std::string::npos);
  EXPECT_NE(out.find("scale factor:255\n"), std::string::npos);
}

// The projection written out as plain loops over GetData: every slab slice
// read one by one, slices outside the cube reading 0.
std::vector<int> PlainProjection(const DataCube& c, int n, int contrast, int brightness) {
  float min = 0, max = 0;
  c.CalcualteMinAndMax(min, max);
  // Needs a maximum above 0; the caller provides it with a last voxel of 1.0.
  const float s = 255 / max;
  const float f = static_cast<float>((contrast + 50.0) / 50.0);
  const float b = static_cast<float>(brightness);
  const int sx = c.size[1], sy = c.size[2], sz = c.size[3];
  std::vector<int> bytes(static_cast<size_t>(sx * sy * sz), -1);  // -1: not written
  for (int z = c.start[3]; z < sz; ++z)
    for (int y = c.start[2]; y < sy; ++y)
      for (int x = c.start[1]; x < sx; ++x) {
        // Starts from the lowest slice and not from 0, so that a slab of negative values keeps its
        // negative maximum.
        float m = c.GetData(x, y, z - n);
        for (int k = -n; k <= n - 1; ++k) m = std::max(m, c.GetData(x, y, z + k));
        // The grouping matters: another order of the float products may round differently, and the
        // cut to an integer can turn that into another byte.
        const float g = (s * m) * f + b;
        bytes[x + y * sx + z * sx * sy] = g < 0 ? 0 : g > 254 ? 255 : static_cast<int>(g);
      }
  return bytes;
}

TEST(ViewCube, ProjectionAgreesWithPlainLoopsOverTheSlab) {
  struct Case {
    const char* name;
    int sx, sy, sz;
    int startX, startY, startZ;
    TypeOfCreation type;
    int n;
    int contrast, brightness;
  };
  const Case kCases[] = {
      {"thin in z", 3, 2, 4, 0, 0, 0, VIEW_MAX_INTENSITY_5, 5, 0, 0},
      {"slab fits inside", 4, 3, 23, 0, 0, 0, VIEW_MAX_INTENSITY_5, 5, 30, 10},
      {"as long as the slab", 2, 2, 10, 0, 0, 0, VIEW_MAX_INTENSITY_5, 5, 50, 50},
      {"n = 10", 3, 3, 31, 0, 0, 0, VIEW_MAX_INTENSITY_10, 10, 70, -20},
      {"n = 10, short", 2, 3, 12, 0, 0, 0, VIEW_MAX_INTENSITY_10, 10, 0, 5},
      {"start above 0", 5, 4, 17, 2, 1, 3, VIEW_MAX_INTENSITY_5, 5, 20, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(3);
    cube.size[1] = c.sx;
    cube.size[2] = c.sy;
    cube.size[3] = c.sz;
    ASSERT_EQ(cube.MallocCube(), 0);
    // Negative values but for the last voxel: the slices outside the cube,
    // read as 0, then decide near the ends.
    const int n = c.sx * c.sy * c.sz;
    // The remainder runs over 0..22, so the values lie between -0.1 and -2.3. In "slab fits
    // inside" (factor 1.6, brightness 10) a slab of such values alone gives at most about -30.8,
    // hence 0, but one that also reads an outside 0 gives 10.
    for (int i = 0; i < n; ++i) cube.data[i] = -(i * 37 % 23) / 10.0f - 0.1f;
    cube.data[n - 1] = 1.0f;
    cube.start[1] = c.startX;
    cube.start[2] = c.startY;
    cube.start[3] = c.startZ;
    const std::vector<int> want = PlainProjection(cube, c.n, c.contrast, c.brightness);
    testing::internal::CaptureStdout();
    ViewCube view(&cube, c.type, c.contrast, c.brightness);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < n; ++i) {
      // Voxels before start have no expected byte and are not compared.
      if (want[i] < 0) continue;
      EXPECT_EQ(view.data[i], want[i]) << i;
    }
  }
}

TEST(ViewCube, GetSliceClampsIntoTheCube) {
  testing::internal::CaptureStdout();
  ViewCube view(3, 2, 4);
  testing::internal::GetCapturedStdout();
  struct Case {
    int z;
    int slice;
  };
  // A slice has 3 * 2 = 6 elements, so z = 11 is held at slice 3 and gives the data pointer plus
  // 18.
  const Case kCases[] = {{-3, 0}, {0, 0}, {2, 2}, {3, 3}, {4 + 7, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(view.GetSlice(c.z), view.GetDataPointer() + c.slice * 6);
  }
}

TEST(ViewCubeDeathTest, TooSmallForTheSourceEndsTheProcess) {
  DataCube cube(3);
  Column(cube, {1.0f, 2.0f, 3.0f});
  // The block runs in a child process, so the exit with code 1 does not end the test program. The
  // source has 3 voxels and the view room for 2.
  EXPECT_EXIT(
      {
        ViewCube view(1, 1, 2);
        view.linear(&cube, 50, 0);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
