/*
 * Checks the raw, OpenDX, Tarvo and PPM output of DataCube, and the reading of raw files, byte for
 * byte. Small cubes are filled with values whose grey bytes can be worked out by hand, written to
 * temporary paths and read back as strings. The writers differ in voxel order and in how values
 * become bytes: some scale by the cube's maximum or its range, others take 255 times the value and
 * keep the low eight bits. Failures are provoked with missing directories, /dev/full and a file
 * size limit, and must be reported without harming earlier files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/new_cube.h"
#include "tests/support/output_guard.h"
#include "tests/support/temp_dir.h"
#include "volume/datacube.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Returns nothing because ASSERT macros may only be used in functions returning void; they leave
// this helper, not the test that called it.
void MakeCube(DataCube& c, int x, int y, int z, double dx = 1, double dy = 1, double dz = 1) {
  ASSERT_EQ(SizeCube(c, x, y, z, dx, dy, dz), 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes ints so that bytes above 127 can be listed as plain numbers. The string is built by
// appending, so zero bytes are kept.
std::string ByteString(std::vector<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The 2 x 2 x 1 cube (x, y): (0,0) 0.0, (1,0) 0.5, (0,1) 1.0, (1,1) 2.0.
void MakeSquare(DataCube& c) {
  MakeCube(c, 2, 2, 1);
  c(0, 0, 0) = 0.0f;
  c(1, 0, 0) = 0.5f;
  c(0, 1, 0) = 1.0f;
  c(1, 1, 0) = 2.0f;
}

TEST(RawFile, WriteScalesByMaximumWithRowsTopDown) {
  DataCube c(3);
  MakeSquare(c);
  c.start[1] = 3;
  c.spaceing[1] = 0.5;
  const std::string path = TempPath("out.raw");
  ASSERT_EQ(c.writeRAW(path.c_str(), "ignored.txt"), 0);
  // The maximum 2.0 gives the factor 255 / 2 = 127.5, and fractions are dropped. Row y = 1 comes
  // first with 1.0 -> 127 and 2.0 -> 255, then row y = 0 with 0.0 -> 0 and 0.5 -> 63.
  EXPECT_EQ(ReadFile(path), ByteString({127, 255, 0, 63}));
  EXPECT_EQ(ReadFile(path + ".info.txt"),
            "Start:1:3\n2:0\n3:0\n\nSize:1:2\n2:2\n3:1\n\nSpaceing:1:0.5\n2:1\n3:1\n\n");
  // The second argument names no file: the information text goes beside the data, under the path
  // with .info.txt added.
  EXPECT_FALSE(Exists("ignored.txt"));
}

TEST(RawFile, SmallMaximumUsesFactor255) {
  struct Case {
    const char* name;
    std::vector<float> voxels;
    std::vector<int> bytes;  // raw order: row y = 1 first
  };
  // Scaling by the maximum would turn 0.00009 into 255. With the fixed factor it gives 0.02, which
  // is cut to 0, so a nearly empty cube stays black.
  const Case kCases[] = {
      {"all zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"all negative", {-1, -0.5f, -2, -3}, {0, 0, 0, 0}},
      {"tiny positive", {0.00005f, 0, 0, 0.00009f}, {0, 0, 0, 0}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube c(3);
    MakeCube(c, 2, 2, 1);
    for (int i = 0; i < 4; ++i) c(i) = k.voxels[static_cast<size_t>(i)];
    const std::string path = TempPath("small.raw");
    ASSERT_EQ(c.writeRAW(path.c_str(), nullptr), 0);
    EXPECT_EQ(ReadFile(path), ByteString(k.bytes));
  }
  // Negatives among positive voxels clamp to 0.
  DataCube mixed(3);
  MakeCube(mixed, 2, 1, 1);
  // -1 times 255 is -255, whose low byte would be 1, so the expected 0 shows that the value is
  // clamped and not just cut to eight bits.
  mixed(0) = -1.f;
  mixed(1) = 1.f;
  const std::string path = TempPath("mixed.raw");
  ASSERT_EQ(mixed.writeRAW(path.c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(path), ByteString({0, 255}));
}

TEST(RawFile, ReadGivesBackVoxelsOnThe255Grid) {
  DataCube c(3);
  MakeCube(c, 3, 2, 2);
  // The largest voxel is 11 / 11 = 1, so the writer's factor is exactly 255 and the reader's
  // division by 255 undoes it.
  for (int i = 0; i < 12; ++i) c(i) = static_cast<float>(i) / 11.0f;
  const std::string path = TempPath("round.raw");
  ASSERT_EQ(c.writeRAW(path.c_str(), nullptr), 0);

  DataCube back(3);
  // A raw file carries no sizes, so the receiving cube must have its shape and its voxels before
  // reading.
  MakeCube(back, 3, 2, 2);
  ASSERT_EQ(back.readRAW(path.c_str()), 0);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // The fraction lost in writing stays lost: voxel 1 is 1 / 11, which becomes 23.18, then byte
    // 23, and comes back as 23 / 255. Equal indices on both sides also show that reading turns the
    // rows back.
    const int byte = static_cast<int>(c(i) * 255.0);
    EXPECT_FLOAT_EQ(back(i), static_cast<float>(byte / 255.0));
  }
}

TEST(RawFile, ReadFailures) {
  DataCube c(3);
  MakeCube(c, 2, 2, 2);
  EXPECT_EQ(c.readRAW(TempPath("absent.raw").c_str()), 1008);

  // The cube needs 8 bytes and the file has 7. A short file gives 1, while one that cannot be
  // opened gives 1008.
  std::ofstream(TempPath("short.raw"), std::ios::binary) << std::string(7, '\x10');
  EXPECT_EQ(c.readRAW(TempPath("short.raw").c_str()), 1);

  // A cube without voxels has nowhere to put them.
  DataCube empty(3);
  // Sizes are set but MallocCube is not called. The file below holds all 8 bytes, so the missing
  // voxels are the only reason to fail.
  empty.size[1] = empty.size[2] = empty.size[3] = 2;
  std::ofstream(TempPath("full.raw"), std::ios::binary) << std::string(8, '\x10');
  EXPECT_EQ(empty.readRAW(TempPath("full.raw").c_str()), 1);
}

TEST(RawFile, ZxSwitchedPutsZFastestWithPlainBytes) {
  DataCube c(3);
  MakeCube(c, 2, 1, 3, 0.5, 1, 2);
  c(0, 0, 0) = 1.5f;   // low byte of 382
  c(0, 0, 1) = -0.1f;  // low byte of -25
  c(0, 0, 2) = 1.0f;
  c(1, 0, 0) = 0.5f;
  c(1, 0, 2) = 0.2f;
  const std::string path = TempPath("zx.raw");
  const std::string info = TempPath("zx.txt");
  ASSERT_EQ(c.writeRAWZXSwitched(path.c_str(), info.c_str()), 0);
  // All z of x = 0 come first, then those of x = 1. Values are multiplied by 255 without scaling
  // or clamping: 382 - 256 = 126, -25 + 256 = 231. The 0 is voxel (1, 0, 1), which is never set.
  EXPECT_EQ(ReadFile(path), ByteString({126, 231, 255, 127, 0, 51}));
  EXPECT_EQ(ReadFile(info),
            "Size:1:2\n2:1\n3:3\n\nSpaceing:1:0.5\n2:1\n3:2\n\n"
            "z,x switched so data follows like this z,y,x\n");
}

TEST(RawFile, OpenDxHeader) {
  DataCube c(3);
  MakeCube(c, 10, 20, 30, 0.5, 0.5, 1.0);
  const std::string path = TempPath("out.raw");
  ASSERT_EQ(c.writeDataForDX(path.c_str()), 0);
  EXPECT_EQ(ReadFile(path + ".general"),
            "file=" + path +
                "\ngrid = 10  x 20  x 30\nformat = msb ieee \ninterleaving = record \n"
                "majority = row \nfield = field0 \nstructure = scalar \ntype = unsigned byte\n"
                "dependency = positions\n"
                "positions = regular, regular, regular, 0, 0.500000 , 0, 0.500000, 0, 1.000000 \n"
                " \n end\n");
  // One byte per voxel: 10 * 20 * 30 = 6000.
  EXPECT_EQ(ReadFile(path).size(), 6000u);
  // The text starts with the size, like that of writeRAWZXSwitched, while writeRAW's starts with
  // "Start:".
  EXPECT_EQ(ReadFile(path + ".info.txt").substr(0, 5), "Size:");
}

TEST(RawFile, OpenDxHeaderKeepsHugeSpacingsWhole) {
  DataCube c(3);
  // Printed with six decimals, 1e300 takes 301 digits before the point, so the three spacings need
  // over 900 characters. The closing lines are checked because they would be lost first if the
  // header were cut.
  MakeCube(c, 1, 1, 1, 1e300, 1e300, 1e300);
  const std::string path = TempPath("wide.raw");
  ASSERT_EQ(c.writeDataForDX(path.c_str()), 0);
  const std::string header = ReadFile(path + ".general");
  EXPECT_EQ(header.substr(header.size() - 8), "\n \n end\n");
}

// The written files are imported by OpenDX itself.
TEST(RawFile, OpenDxImportsTheWrittenGrid) {
  if (std::system("which dx > /dev/null 2>&1") != 0) GTEST_SKIP() << "OpenDX (dx) is not installed";
  DataCube c(3);
  MakeCube(c, 3, 2, 4, 0.5, 0.5, 1.0);
  // The added half keeps rounding errors away from a whole number: voxel i is written as about i +
  // 0.5 and cut to byte i, so the imported bytes are the voxel indices.
  for (int i = 0; i < 24; ++i) c(i) = (static_cast<float>(i) + 0.5f) / 255.0f;
  const std::string data = TempPath("grid.raw");
  ASSERT_EQ(c.writeDataForDX(data.c_str()), 0);
  const std::string net = TempPath("import.net");
  std::ofstream(net) << "field = Import(\"" << data << ".general\");\nPrint(field, \"rd\");\n";
  const std::string log = TempPath("dx.log");
  // Standard input comes from /dev/null, so that dx cannot wait for typing, and both output
  // streams go to the log searched below.
  const std::string command = "cd '" + TestDir() + "' && dx -processors 1 -memory 64 -script '" +
                              net + "' < /dev/null > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  // The exit status is meaningful only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string output = ReadFile(log);
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
  EXPECT_NE(output.find("24 items, unsigned byte"), std::string::npos) << output;
  // z fastest, then y, then x: voxel (0, 0, 1) = 6 comes second.
  EXPECT_NE(output.find("00 06 0c 12 03 09 0f 15 01 07"), std::string::npos) << output;
}

TEST(RawFile, TarvoHeaderCarriesTenBitSizesAndTenthSpacings) {
  DataCube c(3);
  MakeCube(c, 300, 300, 10, 0.3, 1.0, 25.5);
  // Rows run from the highest y down, so y = 299 puts this voxel directly behind the header.
  c(0, 299, 0) = 1.0f;  // first row of the raw order
  const std::string path = TempPath("out.tarvo");
  ASSERT_EQ(c.writeToTarvo(path.c_str()), 0);
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 24u + 300u * 300u * 10u);
  // Six four-byte numbers, low byte first: 300 = 1 * 256 + 44 gives 44, 1, 0, 0. The spacings are
  // stored in tenths, so 0.3, 1.0 and 25.5 become 3, 10 and 255.
  EXPECT_EQ(bytes.substr(0, 24), ByteString({44, 1, 0, 0, 44, 1, 0, 0, 10,  0, 0, 0,  //
                                             3,  0, 0, 0, 10, 0, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 255);
  EXPECT_EQ(bytes[25], 0);
}

TEST(RawFile, FailedWritesAreReported) {
  DataCube c(3);
  MakeCube(c, 4, 4, 4);
  c.SetAll(0.5f);
  const std::string full = TempPath("full.raw");
  // The link can be opened, but every write through it fails for lack of space, so errors after
  // opening are covered as well.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  const std::string kPaths[] = {TempPath("no/such/dir/out.raw"), full};
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    const char* p = path.c_str();
    const std::string info = TempPath("info.txt");
    EXPECT_EQ(c.writeRAW(p, nullptr), 1007);
    EXPECT_EQ(c.writeRAWZXSwitched(p, info.c_str()), 1007);
    EXPECT_EQ(c.writeDataForDX(p), 1007);
    EXPECT_EQ(c.writeToTarvo(p), 1007);
  }
  // The data file fine, its information text or OpenDX header not.
  const std::string data = TempPath("ok.raw");
  EXPECT_EQ(c.writeRAWZXSwitched(data.c_str(), full.c_str()), 1007);
  EXPECT_EQ(c.writeRAWZXSwitched(data.c_str(), TempPath("no/dir/info.txt").c_str()), 1007);
  // The link is placed under the name the writer will derive for its information text, so the data
  // file succeeds and only the second file fails.
  ASSERT_EQ(symlink("/dev/full", (data + ".info.txt").c_str()), 0);
  EXPECT_EQ(c.writeRAW(data.c_str(), nullptr), 1007);
  const std::string dx = TempPath("dx.raw");
  ASSERT_EQ(symlink("/dev/full", (dx + ".general").c_str()), 0);
  EXPECT_EQ(c.writeDataForDX(dx.c_str()), 1007);
}

// Each writer replaces its files whole: a write cut short by the file size
// limit leaves the files of an earlier good write as they were and no
// temporary beside them.
TEST(RawFile, FailedWriteKeepsTheEarlierFiles) {
  DataCube small(3);
  MakeCube(small, 2, 2, 2);
  small.SetAll(0.25f);
  DataCube big(3);
  MakeCube(big, 40, 40, 40);
  big.SetAll(0.75f);
  // The files are listed by leaf name, and each writer gets only the path of the first. The
  // lambdas capture nothing, which lets them convert to the plain function pointer.
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the first names the written file
    int (*write)(const DataCube&, const char*);
  };
  const Case kCases[] = {
      {"raw", {"a.raw", "a.raw.info.txt"},
       [](const DataCube& c, const char* p) { return c.writeRAW(p, nullptr); }},
      {"zx switched", {"b.raw", "b.info"},
       [](const DataCube& c, const char* p) {
         // Replaces the four characters of ".raw", so b.raw gets b.info as its information file.
         return c.writeRAWZXSwitched(p, (std::string(p).substr(0, std::string(p).size() - 4) + ".info").c_str());
       }},
      {"opendx", {"c.raw", "c.raw.info.txt", "c.raw.general"},
       [](const DataCube& c, const char* p) { return c.writeDataForDX(p); }},
      {"tarvo", {"d.tarvo"}, [](const DataCube& c, const char* p) { return c.writeToTarvo(p); }},
      {"ppm slice", {"e.ppm"}, [](const DataCube& c, const char* p) { return c.writeSlicePPM(p, 0, 3); }},
  };
  const std::string dir = TestDir();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.files[0];
    ASSERT_EQ(c.write(small, path.c_str()), 0);
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(ReadFile(dir + "/" + f));
    // Taken after the good write, since earlier cases have left their files in the same directory.
    const std::vector<std::string> entries = DirectoryEntries(dir);
    {
      // Even the smallest of the big outputs, the PPM slice with 40 * 40 * 3 = 4800 pixel bytes,
      // exceeds 1024, while the small cube's files were written before the limit.
      FileSizeLimit limit(1024);
      EXPECT_NE(c.write(big, path.c_str()), 0);
    }
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(ReadFile(dir + "/" + c.files[i]), before[i]);
    EXPECT_EQ(DirectoryEntries(dir), entries);
    // Without the limit the new contents replace the old.
    ASSERT_EQ(c.write(big, path.c_str()), 0);
    EXPECT_NE(ReadFile(path), before[0]);
  }
}

TEST(PpmFile, SlicesAlongEachAxis) {
  DataCube c(3);
  MakeCube(c, 4, 3, 2);
  // x runs fastest, so the value at (x, y, z) is x + 4y + 12z, from 0 to 23.
  for (int i = 0; i < 24; ++i) c(i) = static_cast<float>(i);
  struct Case {
    int axis;
    int n;
    const char* header;
    std::vector<int> first_pixels;  // grey byte of the first pixels in row order
  };
  // Slice byte = (v - 0) * 255 / 23, low eight bits.
  const Case kCases[] = {
      {3, 1, "P6\n4 3\n255\n", {133, 144, 155}},  // voxels 12, 13, 14
      {2, 2, "P6\n4 2\n255\n", {88, 99, 110}},    // voxels 8, 9, 10
      {1, 3, "P6\n3 2\n255\n", {33, 77, 121}},    // voxels 3, 7, 11
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.axis);
    const std::string path = TempPath("slice.ppm");
    EXPECT_EQ(c.writeSlicePPM(path.c_str(), k.n, k.axis), 0);
    const std::string bytes = ReadFile(path);
    const std::string header = k.header;
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    const std::string pixels = bytes.substr(header.size());
    // Three bytes per pixel: 3 * 2 * 3 = 18 across x, 4 * 2 * 3 = 24 across y and 4 * 3 * 3 = 36
    // across z.
    EXPECT_EQ(pixels.size(), k.axis == 1 ? 18u : (k.axis == 2 ? 24u : 36u));
    for (size_t i = 0; i < k.first_pixels.size(); ++i)
      for (size_t rgb = 0; rgb < 3; ++rgb)
        EXPECT_EQ(static_cast<unsigned char>(pixels[3 * i + rgb]), k.first_pixels[i]);
  }
}

TEST(PpmFile, SliceIndexOutsideTheCubeIsRefused) {
  DataCube c(3);
  MakeCube(c, 4, 3, 2);
  // Pairs of axis and slice. Slices count from 0, so the size of an axis is the first index
  // refused: 2 for z, 3 for y, 4 for x.
  const int kBad[][2] = {{3, 2}, {3, -1}, {2, 3}, {1, 4}};
  for (const auto& bad : kBad) {
    SCOPED_TRACE(testing::Message() << "axis " << bad[0] << " slice " << bad[1]);
    const std::string path = TempPath("bad.ppm");
    CaptureStderr();
    EXPECT_EQ(c.writeSlicePPM(path.c_str(), bad[1], bad[0]), 1);
    EXPECT_EQ(GetCapturedStderr(), "datacube:: writeSlicePPM, out of range\n");
    // The index is checked before the file is opened, so a refused call creates nothing.
    EXPECT_FALSE(Exists(path));
  }
}

TEST(PpmFile, AnotherAxisWritesTheMagicLineOnly) {
  DataCube c(3);
  MakeCube(c, 4, 3, 2);
  for (int axis : {0, 4, -1}) {
    SCOPED_TRACE(axis);
    const std::string path = TempPath("none.ppm");
    // An axis outside 1 to 3 is not treated as an error: the call returns 0 and leaves a file of
    // three bytes.
    EXPECT_EQ(c.writeSlicePPM(path.c_str(), 0, axis), 0);
    EXPECT_EQ(ReadFile(path), "P6\n");
  }
}

TEST(PpmFile, FlatCubeGivesBlackSlices) {
  DataCube c(3);
  MakeCube(c, 2, 2, 1);
  c.SetAll(0.7f);
  const std::string path = TempPath("flat.ppm");
  EXPECT_EQ(c.writeSlicePPM(path.c_str(), 0, 3), 0);
  // Minimum and maximum are equal, so there is no range to scale by, and the 2 * 2 pixels are
  // written as 12 zero bytes.
  EXPECT_EQ(ReadFile(path), "P6\n2 2\n255\n" + std::string(12, '\0'));
}

TEST(PpmFile, SliceRangesFromAPattern) {
  DataCube c(3);
  MakeCube(c, 2, 2, 3);
  const std::string pattern = TempPath("z%02d.ppm");
  // With four arguments the call takes the first slice, the end of the range and the axis, and
  // puts each slice number in place of %02d.
  EXPECT_EQ(c.writeSlicePPM(pattern.c_str(), 0, 2, 3), 0);
  EXPECT_TRUE(Exists(TempPath("z00.ppm")));
  EXPECT_TRUE(Exists(TempPath("z01.ppm")));
  EXPECT_FALSE(Exists(TempPath("z02.ppm")));  // last is not written

  CaptureStderr();
  // The end must itself be a valid slice index: 3 is refused for a cube with three slices.
  EXPECT_EQ(c.writeSlicePPM(pattern.c_str(), 0, 3, 3), 1);
  EXPECT_EQ(GetCapturedStderr(), "datacube:: writeSlicePPM, out of range\n");
  CaptureStderr();
  EXPECT_EQ(c.writeSlicePPM(pattern.c_str(), -1, 1, 3), 1);
  // The text is not compared here, but the capture has to be ended before another one can start.
  GetCapturedStderr();

  const std::string every = TempPath("x%d.ppm");
  // Takes only the axis and covers its whole length, here both x slices.
  EXPECT_EQ(c.writeSlicesPPM(every.c_str(), 1), 0);
  EXPECT_TRUE(Exists(TempPath("x0.ppm")));
  EXPECT_TRUE(Exists(TempPath("x1.ppm")));
  EXPECT_FALSE(Exists(TempPath("x2.ppm")));
  EXPECT_EQ(ReadFile(TempPath("x1.ppm")).substr(0, 11), "P6\n2 3\n255\n");
}

TEST(PpmFile, PatternIsNeverAFormat) {
  DataCube c(3);
  MakeCube(c, 2, 2, 2);
  // As a printf format, %s and %n would read arguments that were never passed, and %n would write
  // through one. Such patterns must be refused with a nonzero code.
  const std::string pattern = TempPath("s%s%n.ppm");
  EXPECT_NE(c.writeSlicesPPM(pattern.c_str(), 3), 0);
  EXPECT_NE(c.writeSlicePPM(pattern.c_str(), 0, 1, 3), 0);
}

TEST(PpmFile, PlaneImageUsesPlainBytes) {
  DataCube c(2);
  c.size[1] = 2;
  c.size[2] = 1;
  ASSERT_EQ(c.MallocCube(), 0);
  c(0, 0) = 0.5f;
  c(1, 0) = 1.5f;
  const std::string path = TempPath("plane.ppm");
  EXPECT_EQ(c.writePPM2D(path.c_str()), 0);
  // The plane writer does not scale: 0.5 gives 127, and 1.5 gives 382, whose low byte is 126. Each
  // value is repeated for red, green and blue.
  EXPECT_EQ(ReadFile(path), "P6\n2 1\n255\n" + ByteString({127, 127, 127, 126, 126, 126}));
  // A plane cube hands any slice request to the plane writer.
  const std::string slice = TempPath("slice.ppm");
  // Slice 5 would be out of range in a volume. For a plane neither the slice number nor the axis
  // matters.
  EXPECT_EQ(c.writeSlicePPM(slice.c_str(), 5, 3), 0);
  EXPECT_EQ(ReadFile(slice), ReadFile(path));
  // Without a path the image goes to standard output.
  CaptureStdout();
  EXPECT_EQ(c.writePPM2D(nullptr), 0);
  EXPECT_EQ(GetCapturedStdout(), ReadFile(path));
}

TEST(PpmFile, SliceWithoutPathGoesToStandardOutput) {
  DataCube c(3);
  MakeCube(c, 2, 1, 2);
  // The only nonzero voxel lies in slice z = 1 and sets the range to 0 .. 1, so its pixel is 255
  // and its neighbour 0.
  c(1, 0, 1) = 1.f;
  CaptureStdout();
  EXPECT_EQ(c.writeSlicePPM(nullptr, 1, 3), 0);
  EXPECT_EQ(GetCapturedStdout(), "P6\n2 1\n255\n" + ByteString({0, 0, 0, 255, 255, 255}));
}

TEST(PpmFile, UnwritablePathIsReported) {
  DataCube c(3);
  MakeCube(c, 2, 2, 2);
  EXPECT_NE(c.writeSlicePPM(TempPath("no/dir/a.ppm").c_str(), 0, 3), 0);
  DataCube plane(2);
  plane.size[1] = plane.size[2] = 2;
  ASSERT_EQ(plane.MallocCube(), 0);
  EXPECT_NE(plane.writePPM2D(TempPath("no/dir/b.ppm").c_str()), 0);
}

}  // namespace
