/*
 * The tests write small zpx files into a temporary directory with WriteZpx, read them back through
 * readZPXFile, and compare the pixel buffer with what ZpxByte gives for the same position.
 * Standard output is captured around the reads because the text printed is part of what some tests
 * check. A return code of 0 means read, 2001 that the named file could not be opened or the name
 * pattern was refused, and 2002 that the contents were refused. A 16-bit file has no return code
 * at all: it ends the process.
 */
#include "volume/zpx_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/volume/zpx_fixture.h"

namespace {

TEST(ZpxFile, ReadsGeometryAndPixelsFromTheHeadersPosition) {
  ZpxLayout layout;
  layout.x = 512;
  layout.y = 256;
  layout.slices = 10;
  // The records end at byte 768 and WriteZpx fills the gap up to 1000 with 0xEE, so a reader that
  // took the pixels from right behind the records would fail the byte comparison.
  layout.pixelPosition = 1000;
  layout.zStep = -500;
  layout.zoom = 2.0f;
  const std::string path = TempPath("stack.zpx");
  WriteZpx(path, layout);
  ZPXFile f;
  testing::internal::CaptureStdout();
  const int code = f.readZPXFile(path.c_str(), 7);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out, "Num of chanells:1\nRead one channel 8bit image\n");
  EXPECT_EQ(f.SizeX(), 512);
  EXPECT_EQ(f.SizeY(), 256);
  EXPECT_EQ(f.Slices(), 10);
  EXPECT_EQ(f.header.pixelPosition, 1000u);
  EXPECT_EQ(f.acv.zStep, -500);
  EXPECT_EQ(f.asv.zoom, 2.0f);
  const int64_t n = 512 * 256 * 10;
  // Mismatches are counted so that a shifted buffer gives one failure instead of up to 1310720.
  int wrong = 0;
  for (int64_t i = 0; i < n; ++i)
    if (f.pixels[i] != ZpxByte(i, 0)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The file is closed once its pixels are in memory.
  EXPECT_EQ(f.file, nullptr);
  std::ostringstream listing;
  listing << f;
  EXPECT_EQ(listing.str(), "Filename:" + path + "\n512x256x10\n");
  // Closing still has work to do after the file handle is gone: it releases the pixels and must
  // report success.
  EXPECT_EQ(f.closeZPXFile(), 0);
  EXPECT_EQ(f.pixels, nullptr);
}

// Type 3 stores two bytes per pixel, one for each channel, and channels count from 1. Pixel 3 of
// channel 2 is therefore byte 2 * 3 + 2 - 1 = 7 of the data.
TEST(ZpxFile, TwoChannelFileKeepsTheChosenByteOfEachPair) {
  ZpxLayout layout;
  layout.type = 3;
  const std::string path = TempPath("two.zpx");
  WriteZpx(path, layout);
  // This counts pixels, not bytes: the default layout gives 8 * 4 * 2 = 64, while the file holds
  // 128 bytes.
  const int64_t n = layout.x * layout.y * layout.slices;
  for (int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    ZPXFile f;
    testing::internal::CaptureStdout();
    ASSERT_EQ(f.readZPXFile(path.c_str(), 0, channel), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Read two channel 8bit image, read channel:" + std::to_string(channel) + "\n");
    int wrong = 0;
    for (int64_t i = 0; i < n; ++i)
      if (f.pixels[i] != ZpxByte(2 * i + channel - 1, 0)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ZpxFile, BrokenFilesAreRefusedWithoutPixels) {
  // Starts from the default layout, which is readable, so a case is broken only by the fields it
  // changes.
  auto with = [](auto change) {
    ZpxLayout s;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    ZpxLayout layout;
    int channel;
    int expected;
  };
  // The sizes sit just past what is acceptable where that matters: 700 bytes end inside the 768
  // bytes of records, and 63 pixel bytes are one short of 64. For the missing second channel, 64
  // bytes would satisfy a one-channel file but are half of what type 3 needs.
  const Case kCases[] = {
      {"shorter than the records", with([](ZpxLayout& s) { s.fileLength = 700; }), 1, 2002},
      {"no pixels at all", with([](ZpxLayout& s) { s.pixelBytes = 0; }), 1, 2002},
      {"one pixel missing", with([](ZpxLayout& s) { s.pixelBytes = 8 * 4 * 2 - 1; }), 1, 2002},
      // 65535^3 bytes would be asked for; the file holds 64.
      {"header sizes beyond the file",
       with([](ZpxLayout& s) { s.x = s.y = s.slices = 65535; s.pixelBytes = 64; }), 1, 2002},
      {"pixel position beyond the file",
       with([](ZpxLayout& s) { s.pixelPosition = 4000; s.fileLength = 2000; }), 1, 2002},
      {"second channel missing",
       with([](ZpxLayout& s) { s.type = 3; s.pixelBytes = 8 * 4 * 2; }), 2, 2002},
      {"channel 3 of two", with([](ZpxLayout& s) { s.type = 3; }), 3, 2002},
      {"unknown image type", with([](ZpxLayout& s) { s.type = 5; }), 1, 2002},
      {"zero width", with([](ZpxLayout& s) { s.x = 0; }), 1, 2002},
      {"zero zoom", with([](ZpxLayout& s) { s.zoom = 0.0f; }), 1, 2002},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("broken.zpx");
    WriteZpx(path, c.layout);
    ZPXFile f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.readZPXFile(path.c_str(), 0, c.channel), c.expected);
    // The text is dropped, but the capture has to end here because googletest allows only one on a
    // stream at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.pixels, nullptr);
    EXPECT_EQ(f.file, nullptr);
  }
}

// Reads a file of the layout, which must give `expected`: true when it was
// read; a refusal must name the file and read nothing.
bool ReadOrRefusedForSpacing(ZPXFile& f, const std::string& path, const ZpxLayout& layout,
                             int expected) {
  WriteZpx(path, layout);
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.readZPXFile(path.c_str(), 0, 1), expected);
  const std::string out = testing::internal::GetCapturedStdout();
  // The result follows the expected code, not the one returned, so after a mismatch the caller
  // still makes the checks meant for that case.
  if (expected == 0) {
    EXPECT_EQ(out.find("Filename:"), std::string::npos) << out;
    return true;
  }
  EXPECT_EQ(out, "Filename:" + path + "\nFailed to read spaceing\n");
  EXPECT_EQ(f.pixels, nullptr);
  EXPECT_EQ(f.file, nullptr);
  return false;
}

// A zoom that is no positive normal number would give the series negative,
// vanishing or imprecise spacings: the file is refused like a broken header,
// naming it.
TEST(ZpxFile, ZoomThatIsNoPositiveNormalNumberIsRefusedNamingTheFile) {
  struct Case {
    const char* name;
    float zoom;
    int expected;
  };
  // The accepted range is tested at both ends: min() is the smallest normal float, and half of it
  // is already denormal. NaN needs its own row because it fails every ordered comparison, so a
  // test for zoom <= 0 alone would let it through.
  const Case kCases[] = {
      {"plain", 1.0f, 0},
      {"smallest normal", std::numeric_limits<float>::min(), 0},
      {"largest", std::numeric_limits<float>::max(), 0},
      {"negative", -0.5f, 2002},
      {"tiny negative", -1e-29f, 2002},
      {"negative zero", -0.0f, 2002},
      {"zero", 0.0f, 2002},
      {"denormal", std::numeric_limits<float>::denorm_min(), 2002},
      {"largest denormal", std::numeric_limits<float>::min() / 2, 2002},
      {"infinite", std::numeric_limits<float>::infinity(), 2002},
      {"negative infinite", -std::numeric_limits<float>::infinity(), 2002},
      {"no number", std::numeric_limits<float>::quiet_NaN(), 2002},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZpxLayout layout;
    layout.zoom = c.zoom;
    ZPXFile f;
    if (ReadOrRefusedForSpacing(f, TempPath("zoomed.zpx"), layout, c.expected)) {
      EXPECT_GT(f.SpacingX(), 0.0);
    }
  }
}

// The z spacing is minus the z step / 1000: a step above 0 gives a negative
// spacing, which no volume file takes, and is refused like a negative zoom.
// A step of 0 gives the spacing 0 a volume file takes, as +0.
TEST(ZpxFile, ZStepAboveZeroIsRefusedNamingTheFile) {
  struct Case {
    const char* name;
    int32_t zStep;
    int expected;
    double spacing;  // when read
  };
  // Negating the smallest int32_t does not fit an int32_t, so that row requires the sign change to
  // happen in a wider type; it must give 2147483.648.
  const Case kCases[] = {
      {"plain", -500, 0, 0.5},
      {"smallest", std::numeric_limits<int32_t>::min(), 0, 2147483648.0 / 1000.0},
      {"zero", 0, 0, 0.0},
      {"one", 1, 2002, 0},
      {"positive", 1000, 2002, 0},
      {"largest", std::numeric_limits<int32_t>::max(), 2002, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZpxLayout layout;
    layout.zStep = c.zStep;
    ZPXFile f;
    if (ReadOrRefusedForSpacing(f, TempPath("stepped.zpx"), layout, c.expected)) {
      EXPECT_EQ(f.SpacingZ(), c.spacing);
      // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is checked separately for the step of
      // 0.
      EXPECT_FALSE(std::signbit(f.SpacingZ()));
      EXPECT_NE(f.pixels, nullptr);
    }
  }
}

TEST(ZpxFile, MissingFileNamesItAndGivesCannotRead) {
  ZPXFile f;
  const std::string path = TempPath("absent.zpx");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.readZPXFile(path.c_str(), 1), 2001);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Filename:" + path + "\n");
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(err.rfind("\nIO Message: ", 0), 0u) << err;
}

TEST(ZpxFile, NamePatternIsFilledNeverUsedAsFormat) {
  ZpxLayout layout;
  WriteZpx(TempPath("img007.zpx"), layout);
  WriteZpx(TempPath("plain.zpx"), layout);
  struct Case {
    std::string pattern;
    int expected;
  };
  // With image number 7, %03d gives img007.zpx, and a name without a placeholder is used as it
  // stands. The other patterns would make a printf-style call misread its one integer argument or
  // look for a second one, so they must end as unreadable files.
  const Case kCases[] = {
      {TempPath("img%03d.zpx"), 0},
      {TempPath("plain.zpx"), 0},
      {TempPath("img%s.zpx"), 2001},
      {TempPath("img%n.zpx"), 2001},
      {TempPath("img%d%d.zpx"), 2001},
      {TempPath("img%c.zpx"), 2001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    ZPXFile f;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.readZPXFile(c.pattern.c_str(), 7), c.expected);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
}

TEST(ZpxFileDeathTest, SixteenBitFileEndsTheProcess) {
  ZpxLayout layout;
  layout.type = 8;
  const std::string path = TempPath("deep.zpx");
  WriteZpx(path, layout);
  // The statement runs in a child process, so the exit with code 1 does not end the test run.
  EXPECT_EXIT(
      {
        ZPXFile f;
        f.readZPXFile(path.c_str(), 0);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
