/*
 * Checks writing a DataCube as a TIFF stack, one page per z slice with 8 bits per voxel, and
 * reading such stacks back. Written files are opened with libtiff directly, so the writer is
 * judged without help from the cube's own reader. Stacks for the read tests come from
 * WriteTiffStack, which allows page formats that the reader must refuse. The failure tests check
 * the return code and message, and that an existing cube or file survives unchanged.
 */
#include "volume/datacube.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/new_cube.h"
#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/tiff_fixture.h"

namespace {

// A 3-D cube of the given sizes and spacings whose voxel i holds i.
void MakeCube(DataCube& c, int sx, int sy, int sz, double dx, double dy, double dz) {
  // The voxels are written through the raw pointer below, so sizing has to succeed first; on
  // failure the helper returns without touching them.
  ASSERT_EQ(SizeCube(c, sx, sy, sz, dx, dy, dz), 0);
  for (int i = 0; i < c.NrOfElements(); ++i) c.data[i] = static_cast<float>(i);
}

// The layout expected of one page: the rows in a full strip and the bytes in each strip. A voxel
// takes one byte, so a strip holds width * rows bytes.
struct StripLayout {
  uint32_t rowsPerStrip;
  std::vector<uint64_t> byteCounts;
};

TEST(TiffWrite, StripLayoutFollowsTheSliceWidth) {
  struct Case {
    int w, h;
    StripLayout expected;
  };
  // In the first case 200 rows split into 82 + 82 + 36, and in the third 164 is exactly 2 * 82,
  // where an empty rest strip would be a mistake. The last case has rows so wide that each one
  // forms a strip by itself.
  const Case kCases[] = {
      // 82 rows of 100 bytes per strip, then a rest strip of 36 rows.
      {100, 200, {82, {8200, 8200, 3600}}},
      // Fewer rows than one strip takes: the slice is one strip.
      {50, 100, {100, {5000}}},
      // The rows fill whole strips: no rest strip.
      {100, 164, {82, {8200, 8200}}},
      {9000, 3, {1, {9000, 9000, 9000}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    DataCube cube(3);
    MakeCube(cube, c.w, c.h, 2, 1.0, 1.0, 1.0);
    const std::string path = TempPath("strips.tif");
    ASSERT_EQ(cube.WriteToTIFF(path.c_str()), 0);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    int pages = 0;
    // TIFFOpen has already loaded the first page, so the loop checks before it advances;
    // TIFFReadDirectory returns 0 after the last page.
    do {
      SCOPED_TRACE(pages);
      uint32_t rows = 0;
      uint64_t* counts = nullptr;
      EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows));
      EXPECT_EQ(rows, c.expected.rowsPerStrip);
      // This has to hold before the vector below is built, since that reads as many entries from
      // libtiff's array as the case expects. The array belongs to libtiff and must not be freed
      // here.
      ASSERT_EQ(TIFFNumberOfStrips(tif), c.expected.byteCounts.size());
      ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
      EXPECT_EQ(std::vector<uint64_t>(counts, counts + c.expected.byteCounts.size()),
                c.expected.byteCounts);
      ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    EXPECT_EQ(pages, 2);
  }
}

TEST(TiffWrite, TagsAndDescriptionAsLibtiffReadsThem) {
  DataCube cube(3);
  MakeCube(cube, 4, 3, 2, 0.25, 0.5, 2.0);
  const std::string path = TempPath("tags.tif");
  ASSERT_EQ(cube.WriteToTIFF(path.c_str()), 0);

  const std::string description = FixtureDescription("", "", "");

  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  int pages = 0;
  do {
    SCOPED_TRACE(pages);
    // TIFFGetField is variadic and writes through the pointers it gets, so the compiler cannot
    // check their types. Each variable must have the exact width libtiff uses for its tag, such as
    // 32 bits for the image width, 16 for the bits per sample and float for the resolutions.
    uint32_t width = 0, height = 0, rows = 0;
    uint16_t bits = 0, samples = 0, compression = 0, planar = 0, photometric = 0, unit = 0;
    float xres = 0, yres = 0;
    char* software = nullptr;
    char* text = nullptr;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 3u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    EXPECT_STREQ(software, "TovIK");
    EXPECT_EQ(std::string(text), description);
    // The resolution is 1000 / spacing: 1000 / 0.25 = 4000 along x and 1000 / 0.5 = 2000 along y.
    // Different spacings on the two axes reveal an exchange.
    EXPECT_FLOAT_EQ(xres, 4000.0f);
    EXPECT_FLOAT_EQ(yres, 2000.0f);
    // The palette is a plain grey ramp. Colour map entries have 16 bits, so the 8-bit level sits
    // in the high byte, and entry 255 is 65280.
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(red[i], i * 256);
      EXPECT_EQ(green[i], i * 256);
      EXPECT_EQ(blue[i], i * 256);
    }
    ++pages;
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  EXPECT_EQ(pages, 2);
}

// The bytes of every strip of every page, in file order.
std::vector<unsigned char> RawBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  // An unreadable file yields an empty vector, which fails the caller's comparison because the
  // expected bytes are not empty.
  if (tif == nullptr) return bytes;
  do {
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
      uint64_t* counts = nullptr;
      TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
      std::vector<unsigned char> strip(counts[s]);
      // The raw read skips decoding; as the stacks are written uncompressed, these bytes are the
      // stored voxels themselves.
      TIFFReadRawStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
      bytes.insert(bytes.end(), strip.begin(), strip.end());
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return bytes;
}

TEST(TiffWrite, VoxelsAreStretchedOverTheByteRange) {
  struct Case {
    const char* name;
    std::vector<float> voxels;
    std::vector<unsigned char> bytes;
  };
  // A byte is (value - minimum) / (maximum - minimum) * 255 with the fraction cut off. With the
  // range -1 to 1, 0.998 gives 0.999 * 255 = 254.7, stored as 254, and 0 gives 127.5, stored as
  // 127. Minimum and maximum come from the whole cube, not from one page. Equal voxels have range
  // 0 and are stored as 0.
  const Case kCases[] = {
      {"minimum 0, maximum 255, 0.999 of the range 254",
       {-1.0f, 1.0f, 0.998f, 0.0f, 0.5f, 0.2f},
       {0, 255, 254, 127, 191, 153}},
      {"all voxels equal", {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(3);
    MakeCube(cube, 3, 1, 2, 1.0, 1.0, 1.0);
    for (size_t i = 0; i < c.voxels.size(); ++i) cube.data[i] = c.voxels[i];
    const std::string path = TempPath("bytes.tif");
    ASSERT_EQ(cube.WriteToTIFF(path.c_str()), 0);
    EXPECT_EQ(RawBytes(path), c.bytes);
  }
}

TEST(TiffWrite, RoundTripKeepsGeometryAndStretchesValues) {
  DataCube cube(3);
  MakeCube(cube, 5, 4, 3, 0.5, 0.5, 2.0);
  const std::string path = TempPath("round.tif");
  ASSERT_EQ(cube.WriteToTIFF(path.c_str()), 0);

  DataCube back(3);
  // The file is not expected to change the start, so values set before the read must still be
  // there after it.
  back.SetStart(1, 2, 3);
  testing::internal::CaptureStdout();
  const int code = back.ReadFromTIFF(path.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("iRes0\n"), std::string::npos);
  EXPECT_EQ(back.dim, 3);
  EXPECT_EQ(back.size[1], 5);
  EXPECT_EQ(back.size[2], 4);
  EXPECT_EQ(back.size[3], 3);
  EXPECT_DOUBLE_EQ(back.spaceing[1], 0.5);
  EXPECT_DOUBLE_EQ(back.spaceing[2], 0.5);
  EXPECT_DOUBLE_EQ(back.spaceing[3], 2.0);
  EXPECT_EQ(back.start[3], 3);
  EXPECT_EQ(back.allocated, 1);
  const int n = back.NrOfElements();
  for (int i = 0; i < n; ++i) {
    // The same stretch and cut as in the writer, for voxels 0 to 59: voxel 30 gives 30 / 59 * 255
    // = 129.7, thus byte 129, and is read back as 129 / 255. Values therefore return within 0 to 1
    // and not in their old scale.
    const int byte = static_cast<int>(static_cast<float>(i) / (n - 1) * 255);
    ASSERT_FLOAT_EQ(back.data[i], byte / 255.0f) << i;
  }
  EXPECT_EQ(back.data[n - 1], 1.0f);
}

TEST(TiffRead, ForeignStackReplacesOwnedVoxelsAndReportsUnitSpacings) {
  TiffPage page;
  const std::string path = TempPath("foreign.tif");
  ASSERT_TRUE(WriteTiffStack(path, {page, page}));
  // The cube starts two-dimensional, with its own voxels and a spacing of 7, so that values left
  // over from before the read would be noticed.
  DataCube cube(2);
  cube.size[1] = 2;
  cube.size[2] = 2;
  cube.spaceing[1] = 7.0;
  ASSERT_EQ(cube.MallocCube(), 0);
  testing::internal::CaptureStdout();
  const int code = cube.ReadFromTIFF(path.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  // 13001 is not a refusal here: the voxels are loaded all the same, and the spacings fall back to
  // 1.
  EXPECT_EQ(code, 13001);
  EXPECT_EQ(out, "Start to read tiff\nRead Tiff File:" + path +
                     "\nhere I am3!!\niRes13001\nfree\ndone\n");
  EXPECT_EQ(cube.dim, 3);
  EXPECT_EQ(cube.size[1], 6);
  EXPECT_EQ(cube.size[2], 5);
  EXPECT_EQ(cube.size[3], 2);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(cube.spaceing[i], 1.0);
  // This is the last voxel of the 6 * 5 * 2 stack, so a wrong row or slice stride would show.
  EXPECT_EQ(cube(5, 4, 1), FixtureByte(5, 4, 1) / 255.0f);
}

TEST(TiffRead, RefusedStackLeavesTheCubeAsItWas) {
  TiffPage plain;
  TiffPage rgb;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.samplesPerPixel = 3;
  TiffPage sixteen;
  sixteen.bitsPerSample = 16;
  TiffPage wider;
  wider.width = 9;
  TiffPage lzw;
  lzw.compression = COMPRESSION_LZW;
  struct Case {
    const char* name;
    std::vector<TiffPage> pages;  // empty: no file
    const char* message;
  };
  // The refusals share one return code and differ in their message. In the last two cases the
  // first page is acceptable, so later pages must be examined before the cube is changed.
  const Case kCases[] = {
      {"missing file", {}, "Unable to open TIFF - file!\n"},
      {"RGB", {rgb}, "TIFF - type is not supported!\n"},
      {"16 bit", {sixteen}, "TIFF - type is not supported!\n"},
      {"compressed second page", {plain, lzw}, "TIFF - type is not supported!\n"},
      {"slices of different sizes", {plain, wider}, "Slices int TIFF - stack are of different sizes!\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("refused.tif");
    // The case without pages needs the path to be empty, so whatever an earlier run left there is
    // removed.
    std::remove(path.c_str());
    if (!c.pages.empty()) {
      ASSERT_TRUE(WriteTiffStack(path, c.pages));
    }
    DataCube cube(3);
    MakeCube(cube, 2, 2, 2, 0.5, 0.5, 0.5);
    float* before = cube.data;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cube.ReadFromTIFF(path.c_str()), 1009);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // Comparing the pointer shows that the old array was kept, not freed and replaced by an equal
    // one.
    EXPECT_EQ(cube.data, before);
    EXPECT_EQ(cube.size[1], 2);
    EXPECT_EQ(cube.spaceing[1], 0.5);
  }
}

TEST(TiffWrite, FailedWritesAreReported) {
  struct Case {
    const char* name;
    int dim;
    bool voxels;
    std::string path;
    const char* message;
  };
  // /dev/full is a Linux device that refuses writes for lack of space, which gives a full disk
  // without filling one.
  const Case kCases[] = {
      {"no voxel array", 3, false, TempPath("none.tif"), ""},
      {"directory missing", 3, true, TempPath("no/such/dir.tif"), "Unable to open TIFF - file!\n"},
      {"device full", 3, true, "/dev/full", "Unable to open TIFF - file!\n"},
      {"two-dimensional cube", 2, true, TempPath("flat.tif"), "TIFF - type is not supported!\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube(c.dim);
    cube.size[1] = 4;
    cube.size[2] = 4;
    // The arrays hold entries 1 to dim, so the third size is set just for three-dimensional cubes.
    if (c.dim == 3) cube.size[3] = 2;
    for (int i = 1; i <= c.dim; ++i) cube.spaceing[i] = 1.0;
    if (c.voxels) {
      ASSERT_EQ(cube.MallocCube(), 0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(cube.WriteToTIFF(c.path.c_str()), 1010);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The closing message belongs to a successful write and must not follow a failure.
    EXPECT_EQ(out.find("Finish Write Cube"), std::string::npos);
  }
}

// The first stack has 32 voxels, while the second needs 64 * 64 * 8 = 32768 bytes for its voxels
// alone. It cannot fit under the limit of 4096, so the write breaks off partway.
TEST(TiffWrite, FailedWriteKeepsTheEarlierStack) {
  DataCube small(3);
  MakeCube(small, 4, 4, 2, 1, 1, 1);
  DataCube big(3);
  MakeCube(big, 64, 64, 8, 1, 1, 1);
  const std::string dir = TestDir();
  const std::string path = dir + "/stack.tif";
  testing::internal::CaptureStdout();
  ASSERT_EQ(small.WriteToTIFF(path.c_str()), 0);
  const std::string before = ReadWholeFile(path);
  {
    // The limit is bound to the inner block, so that it covers just the write that has to fail.
    FileSizeLimit limit(4096);
    EXPECT_EQ(big.WriteToTIFF(path.c_str()), 1010);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadWholeFile(path), before);
  // Besides the old stack nothing may remain in the directory, in particular no partly written
  // file.
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"stack.tif"});
  // libtiff still reads the kept stack.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 4u);
  TIFFClose(tif);
}

}  // namespace
