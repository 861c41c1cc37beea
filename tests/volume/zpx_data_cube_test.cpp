/*
 * Checks that ZpxDataCube loads a numbered series of files as one volume stacked along z, either
 * whole or cropped to a box. WriteSeries writes small files under a common pattern with different
 * pixel bytes in each, so a voxel can be traced to its file and slice through ZpxByte. The tests
 * then load the series and check sizes, spacings, channel choice, printed text and the return code
 * for each kind of failure. The last test needs no files and cuts a cone out of a filled cube.
 */
#include "volume/zpx_data_cube.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/volume/zpx_fixture.h"

namespace {

// Writes files first.. of the pattern "part%02d.zpx", one per layout, and
// returns the pattern.
std::string WriteSeries(const std::vector<ZpxLayout>& layouts, int first = 1) {
  for (size_t i = 0; i < layouts.size(); ++i) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "part%02d.zpx", static_cast<int>(first + i));
    ZpxLayout s = layouts[i];
    // The position in the list becomes the seed, replacing whatever the layout held. Files that
    // differ only in seed let a test notice slices taken from the wrong file.
    s.seed = static_cast<int>(i);
    WriteZpx(TempPath(leaf), s);
  }
  return TempPath("part%02d.zpx");
}

ZpxLayout Slices(int n) {
  ZpxLayout s;
  s.x = 16;
  s.y = 8;
  s.slices = static_cast<uint16_t>(n);
  return s;
}

TEST(ZpxSeries, FilesStackInZInFileOrder) {
  const std::string pattern = WriteSeries({Slices(10), Slices(12), Slices(8)});
  ZpxDataCube cube;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 3), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cube.size[1], 16);
  EXPECT_EQ(cube.size[2], 8);
  EXPECT_EQ(cube.size[3], 30);
  EXPECT_NE(out.find("Read File:" + TempPath("part02.zpx") + "\n"), std::string::npos);
  EXPECT_NE(out.find("File Nr. 1 has :10 Pixels in z direction.\n"
                     "File Nr. 2 has :12 Pixels in z direction.\n"
                     "File Nr. 3 has :8 Pixels in z direction.\n"),
            std::string::npos)
      << out;
  // Voxel (x, y, s + earlier slices) is pixel (x, y) of slice s of its file;
  // the first three columns are cleared.
  struct Probe {
    int x, y, z;
    int file, slice;
  };
  // The probes sit on the seams: with 10, 12 and 8 slices, z = 10 is slice 0 of the second file, z
  // = 21 its slice 11, and z = 22 slice 0 of the third. Column x = 3 is the first one that is not
  // cleared.
  const Probe kProbes[] = {{5, 3, 0, 0, 0}, {15, 7, 9, 0, 9}, {3, 0, 10, 1, 0},
                           {9, 4, 21, 1, 11}, {4, 2, 22, 2, 0}, {15, 7, 29, 2, 7}};
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    // Pixels are stored x first, then y, then slice, counted from 0 within their own file.
    const int64_t i = p.x + 16 * (p.y + 8 * p.slice);
    EXPECT_EQ(cube(p.x, p.y, p.z), static_cast<float>(ZpxByte(i, p.file)));
  }
  for (int z = 0; z < 30; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 3; ++x) ASSERT_EQ(cube(x, y, z), 0.0f);
}

TEST(ZpxSeries, SpacingsComeFromTheFirstFile) {
  ZpxLayout s;
  s.x = 512;
  s.y = 250;
  s.slices = 1;
  s.zoom = 2.0f;
  s.zStep = -500;
  const std::string pattern = WriteSeries({s});
  ZpxDataCube cube;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 1), 0);
  testing::internal::GetCapturedStdout();
  // At zoom 2 both image axes cover the same length, 512 * 0.1220703125 = 250 * 0.25 = 62.5, so
  // the spacing depends on the pixel count of the axis. The z step of -500 gives 0.5, that is, the
  // step divided by -1000. These values are exact in binary, which allows a plain comparison.
  EXPECT_EQ(cube.spaceing[1], 0.1220703125);
  EXPECT_EQ(cube.spaceing[2], 0.25);
  EXPECT_EQ(cube.spaceing[3], 0.5);
  EXPECT_EQ(cube.start[1], 0);
}

// The first file's z step gives the series' z spacing; later files may
// differ as long as each is one a volume file could take.
TEST(ZpxSeries, ZSpacingComesFromTheFirstFilesStep) {
  struct Case {
    const char* name;
    int32_t first, later;
    double spacing;
  };
  const Case kCases[] = {
      {"later step larger", -500, -1000, 0.5},
      {"later step 0", -250, 0, 0.25},
      {"first step 0", 0, -500, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZpxLayout first = Slices(2), later = Slices(3);
    first.zStep = c.first;
    later.zStep = c.later;
    const std::string pattern = WriteSeries({first, later});
    ZpxDataCube cube;
    testing::internal::CaptureStdout();
    ASSERT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 2), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cube.size[3], 5);
    EXPECT_EQ(cube.spaceing[3], c.spacing);
    // A step of 0 is the spacing 0 of a volume file, not -0.
    EXPECT_FALSE(std::signbit(cube.spaceing[3]));
  }
}

TEST(ZpxSeries, ChannelChoiceAndSingleFile) {
  ZpxLayout two = Slices(2);
  // Type 3 stores two channels as interleaved byte pairs, so channel 1 is at 2 * pair and channel
  // 2 at 2 * pair + 1. For pair 149 these are bytes 298 and 299.
  two.type = 3;
  WriteSeries({two}, 0);
  const std::string pattern = TempPath("part%02d.zpx");
  ZpxDataCube second;
  testing::internal::CaptureStdout();
  ASSERT_EQ(second.LoadZpxData(pattern.c_str(), 0, 0, 2), 0);
  ZpxDataCube single;
  // The form that takes a single path and no channel reads channel 1.
  ASSERT_EQ(single.LoadZpxData(TempPath("part00.zpx").c_str()), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Pixel (5, 1, 1) is pair 5 + 16 * (1 + 8) of the file.
  const int64_t pair = 5 + 16 * 9;
  EXPECT_EQ(second(5, 1, 1), ZpxByte(2 * pair + 1, 0));
  EXPECT_EQ(single(5, 1, 1), ZpxByte(2 * pair, 0));
  EXPECT_NE(out.find("read channel:2\n"), std::string::npos);
}

// The image is 2 pixels wide, less than the three columns that are cleared otherwise. The clearing
// has to stop at the width, because a third column would already belong to the next row or lie
// past the array.
TEST(ZpxSeries, NarrowSeriesClearsOnlyItsColumns) {
  ZpxLayout s = Slices(1);
  s.x = 2;
  const std::string pattern = WriteSeries({s});
  ZpxDataCube cube;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 1), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cube.size[1], 2);
  for (int i = 0; i < cube.NrOfElements(); ++i) EXPECT_EQ(cube.data[i], 0.0f);
}

// The codes tell the causes apart: 1 for an empty range, 2001 for a file that cannot be opened or
// a pattern that is not usable, 2002 for a file whose content is refused, 3002 for files of
// different size. A zoom or z step is refused in a later file too, although the spacings come from
// the first.
TEST(ZpxSeries, FailuresGiveTheirCodes) {
  ZpxLayout wider = Slices(2);
  wider.x = 17;
  ZpxLayout cut = Slices(2);
  // Two slices of 16 * 8 pixels need 256 bytes, so 10 leave the file short.
  cut.pixelBytes = 10;
  ZpxLayout mirrored = Slices(2);
  mirrored.zoom = -0.5f;
  ZpxLayout upwards = Slices(2);
  upwards.zStep = 500;
  struct Case {
    const char* name;
    std::vector<ZpxLayout> files;
    std::string pattern;
    int first, last;
    int expected;
  };
  const Case kCases[] = {
      {"last below first", {Slices(1)}, "", 2, 1, 1},
      {"file missing", {Slices(1), Slices(1)}, "", 1, 3, 2001},
      {"file short", {Slices(1), cut}, "", 1, 2, 2002},
      {"negative zoom in the first file", {mirrored, Slices(1)}, "", 1, 2, 2002},
      {"negative zoom in a later file", {Slices(1), mirrored}, "", 1, 2, 2002},
      {"z step above 0 in the first file", {upwards, Slices(1)}, "", 1, 2, 2002},
      {"z step above 0 in a later file", {Slices(1), upwards}, "", 1, 2, 2002},
      {"sizes differ", {Slices(1), wider}, "", 1, 2, 3002},
      {"pattern with a text field", {Slices(1)}, TempPath("part%s.zpx"), 1, 1, 2001},
      {"pattern with two fields", {Slices(1)}, TempPath("part%d%d.zpx"), 1, 1, 2001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string pattern = WriteSeries(c.files);
    if (!c.pattern.empty()) pattern = c.pattern;
    ZpxDataCube cube;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cube.LoadZpxData(pattern.c_str(), c.first, c.last), c.expected);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
}

// A loader that held its files open until the end would run out of descriptors under the limit of
// 40 before the 60th file.
TEST(ZpxSeries, LongSeriesKeepsNoFileOpen) {
  std::vector<ZpxLayout> layouts(60, Slices(1));
  const std::string pattern = WriteSeries(layouts);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Room for what is open already and a few more, far fewer than 60.
  rlimit tight = old;
  tight.rlim_cur = 40;
  // Lowers the soft limit of the whole process, so the series is written beforehand. The stdout
  // capture below also needs descriptors from what remains.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  ZpxDataCube cube;
  testing::internal::CaptureStdout();
  // The code is kept and checked later so that the old limit is back before any expectation runs.
  const int code = cube.LoadZpxData(pattern.c_str(), 1, 60);
  testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cube.size[3], 60);
}

TEST(ZpxSeries, CropKeepsTheBoxAndZeroesWhatLiesBeyond) {
  ZpxLayout s;
  s.x = 64;
  s.y = 64;
  s.slices = 3;
  const std::string pattern = WriteSeries({s});
  ZpxDataCube full;
  ZpxDataCube cube;
  // The box starts 10 pixels into a 64 x 64 x 3 volume and reaches far past it. Source pixels
  // exist for x and y from 0 to 53 and for z from 0 to 2; the rest of the box must read 0.
  int offset[3] = {10, 10, 0};
  int box[3] = {100, 100, 5};
  testing::internal::CaptureStdout();
  ASSERT_EQ(full.LoadZpxData(pattern.c_str(), 1, 1), 0);
  ASSERT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 1, offset, box), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The number is the voxel count of the box, 100 * 100 * 5.
  EXPECT_NE(out.find("Malloc50000bytes\n"), std::string::npos);
  EXPECT_EQ(cube.size[1], 100);
  EXPECT_EQ(cube.size[2], 100);
  EXPECT_EQ(cube.size[3], 5);
  EXPECT_EQ(cube.allocated, 1);
  // Counting the mismatches gives one message instead of up to 50000.
  int wrong = 0;
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inside = x + 10 < 64 && y + 10 < 64 && z < 3;
        // Columns 0 to 2 of the box are columns 10 to 12 of the volume, so they hold pixel data
        // and are not the cleared ones.
        const float expected = inside ? full(x + 10, y + 10, z) : 0.0f;
        if (cube(x, y, z) != expected) ++wrong;
      }
  EXPECT_EQ(wrong, 0);
  // Guards against a match between two cubes that are zero throughout.
  EXPECT_NE(cube(5, 5, 1), 0.0f);
}

// Width, height and depth must be at least 1 and the offset must not be negative, otherwise the
// load returns 3003. A box that is merely too large is accepted, as the test above shows.
TEST(ZpxSeries, CropRefusesEmptyBoxesAndNegativeOffsets) {
  const std::string pattern = WriteSeries({Slices(2)});
  struct Case {
    const char* name;
    int offset[3];
    int box[3];
  };
  const Case kCases[] = {
      {"no width", {0, 0, 0}, {0, 4, 1}},
      {"no height", {0, 0, 0}, {4, 0, 1}},
      {"negative depth", {0, 0, 0}, {4, 4, -2}},
      {"offset before the volume", {-1, 0, 0}, {4, 4, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZpxDataCube cube;
    int offset[3] = {c.offset[0], c.offset[1], c.offset[2]};
    int box[3] = {c.box[0], c.box[1], c.box[2]};
    testing::internal::CaptureStdout();
    EXPECT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 1, offset, box, 1), 3003);
    testing::internal::GetCapturedStdout();
  }
}

TEST(ZpxSeries, CropOfMoreVoxelsThanAnArrayHoldsGivesNoMemory) {
  const std::string pattern = WriteSeries({Slices(2)});
  const int kMax = 2147483647;
  struct Case {
    const char* name;
    int box[3];
    const char* printed;
  };
  // Counts past int are refused; those past 64 bits are still printed whole.
  const Case kCases[] = {
      {"one past int", {65536, 32768, 1}, "Malloc2147483648bytes\n"},
      {"largest sizes", {kMax, kMax, kMax}, "Malloc9903520300447984150353281023bytes\n"},
      {"beyond int64_t", {kMax, 3, kMax}, "Malloc13835058042397261827bytes\n"},
      {"beyond uint64_t", {kMax, 8, kMax}, "Malloc36893488113059364872bytes\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZpxDataCube cube;
    int offset[3] = {0, 0, 0};
    int box[3] = {c.box[0], c.box[1], c.box[2]};
    testing::internal::CaptureStdout();
    // The count is printed even though the load then fails with 2003.
    EXPECT_EQ(cube.LoadZpxData(pattern.c_str(), 1, 1, offset, box, 1), 2003);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
}

// The cone is cut off at both ends: its radius grows linearly from 2 at z = 0 to 4 at z = 10, so
// at z = 5 it is 2 + 2 * 5 / 10 = 3. Strictly inside refers to the distance from the axis; the two
// end planes themselves belong to the cone, as the zeros at z = 0 and z = 10 show.
TEST(ZpxSeries, DeleteConeZeroesVoxelsStrictlyInside) {
  ZpxDataCube cube;
  cube.size[1] = 21;
  cube.size[2] = 21;
  cube.size[3] = 15;
  ASSERT_EQ(cube.MallocCube(), 0);
  cube.SetAll(1.0f);
  Vector<double> tip(3), base(3);
  tip[1] = 10, tip[2] = 10, tip[3] = 0;
  base[1] = 10, base[2] = 10, base[3] = 10;
  EXPECT_EQ(cube.deleteCone(tip, 2.0, base, 4.0), 0);
  struct Probe {
    int x, y, z;
    float expected;
  };
  const Probe kProbes[] = {
      {10, 11, 0, 0.0f},   // distance 1 < 2
      {10, 12, 0, 1.0f},   // distance 2, not below 2
      {10, 13, 0, 1.0f},   // distance 3
      {10, 13, 10, 0.0f},  // distance 3 < 4
      {10, 10, 11, 1.0f},  // past the base
      {10, 10, 5, 0.0f},   // on the axis
      {13, 10, 5, 1.0f},   // radius at z = 5 is 3: not below
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    EXPECT_EQ(cube(p.x, p.y, p.z), p.expected);
  }
  // Tip and base in one point: nothing changes.
  cube.SetAll(1.0f);
  // With both ends in one point the axis has length 0 and no direction, so there is nothing to
  // measure a distance from. The call still returns 0.
  EXPECT_EQ(cube.deleteCone(tip, 3.0, tip, 3.0), 0);
  // A minimum of 1 shows that not a single voxel was zeroed.
  EXPECT_EQ(cube.minValue(), 1.0f);
}

}  // namespace
