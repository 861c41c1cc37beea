/*
 * Runs cubepack as a child process and checks how it turns raw bytes into a volume file. One table
 * covers command lines with their exact output and status; the other tests cover a failed write
 * over an earlier file, the voxel values and their row order, and the way back through cubedump.
 * Inputs are written into the test directory, where the program also runs, so the arguments are
 * plain relative names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "volume/datacube.h"

namespace {

// Printed alone when there are no arguments; the other usage cases expect the longer kUsage, which
// is built from this line and so must come after it.
const char kUsage1[] =
    "Usage: cubepack -sx:(sizex) -sy:(sizey) -sz:(sizez) inputfilename.dat outputfilename\n";
const std::string kUsage = std::string(kUsage1) +
                           "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n"
                           "-i Invert data\n";

RunResult Cubepack(const std::vector<std::string>& args) {
  return RunProgram(CUBEPACK_PATH, args, TestDir());
}

// The field out holds the complete expected output, so an extra or missing line fails the case.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(Cubepack, CommandLinesPrintTheirLinesAndStatus) {
  // The length 4 is given because the first byte is zero and would otherwise end the string. Four
  // bytes fit the sizes 2 x 2 x 1.
  WriteWholeFile(TempPath("in.dat"), std::string("\x00\xff\x33\x66", 4));
  // Values are echoed once they parse, and range checks follow: -sx:-2 prints sx=-2 before its
  // refusal, while -sx:1e3 is no valid size and prints no echo. Cut arguments and missing file
  // names are reported without any echo. The input's length must match exactly: 2 x 2 x 2 needs 8
  // bytes and 1 x 1 x 2 needs 2, so the 4 bytes of in.dat fail both ways.
  const LineCase cases[] = {
      {"no argument", {}, 0, kUsage1},
      {"option without file name", {"-sx:4"}, 1,
       kUsage + "Error Inputfile and Outputfile not set use -h for help.\n"},
      {"help after a size", {"-sx:4", "-h", "in.dat", "out.nih"}, 0, "sx=4\n" + kUsage},
      {"one size missing", {"-sx:4", "-sz:4", "in.dat", "out.nih"}, 1,
       "sx=4\nsz=4\nError Size not set use -h for help.\n"},
      {"empty value skipped", {"-dx:", "-sx:2", "-h", "a", "b"}, 0, "sx=2\n" + kUsage},
      {"spacing echoed", {"-dx:0.5", "-h", "a"}, 0, "dx=0.5\n" + kUsage},
      {"unknown option ignored", {"-q:7", "-h", "a"}, 0, kUsage},
      {"value that is no number", {"-sx:abc", "in.dat", "out.nih"}, 1,
       "Error Value of -sx is no number use -h for help.\n"},
      {"size in exponent form", {"-sx:1e3", "in.dat", "out.nih"}, 1,
       "Error Value of -sx is no number use -h for help.\n"},
      {"size with trailing letters", {"-sy:12abc", "in.dat", "out.nih"}, 1,
       "Error Value of -sy is no number use -h for help.\n"},
      {"fractional size", {"-sz:1.5", "in.dat", "out.nih"}, 1,
       "Error Value of -sz is no number use -h for help.\n"},
      {"spacing with trailing letters", {"-dx:0.5mm", "in.dat", "out.nih"}, 1,
       "Error Value of -dx is no number use -h for help.\n"},
      {"infinite spacing", {"-dy:inf", "in.dat", "out.nih"}, 1,
       "Error Value of -dy is no number use -h for help.\n"},
      {"NaN spacing", {"-dz:nan", "in.dat", "out.nih"}, 1,
       "Error Value of -dz is no number use -h for help.\n"},
      {"blanks around a number", {"-sx: 2 ", "-dx: 0.5", "-h", "a"}, 0,
       "sx=2\ndx=0.5\n" + kUsage},
      {"output name cut by the parser",
       {"-sx:2", "-sy:2", "-sz:1", "in.dat", std::string(300, 'o')}, 1,
       "Error Filename " + std::string(254, 'o') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"input name cut by the parser",
       {"-sx:2", "-sy:2", "-sz:1", std::string(255, 'i'), "out.nih"}, 1,
       "Error Filename " + std::string(254, 'i') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"value cut by the parser", {"-dx:0." + std::string(100, '5'), "in.dat", "out.nih"}, 1,
       "Error Option -dx... is too long (names up to 14, values up to 95 characters) use -h for "
       "help.\n"},
      {"option name cut by the parser", {"-" + std::string(20, 's') + ":2", "in.dat", "out.nih"}, 1,
       "Error Option -" + std::string(14, 's') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n"},
      {"negative size", {"-sx:-2", "-sy:2", "-sz:1", "in.dat", "out.nih"}, 1,
       "sx=-2\nsy=2\nsz=1\nError Size must lie between 1 and 10000 use -h for help.\n"},
      {"size beyond the volume file", {"-sx:10001", "-sy:2", "-sz:1", "in.dat", "out.nih"}, 1,
       "sx=10001\nsy=2\nsz=1\nError Size must lie between 1 and 10000 use -h for help.\n"},
      {"negative spacing", {"-sx:2", "-sy:2", "-sz:1", "-dz:-1", "in.dat", "out.nih"}, 1,
       "sx=2\nsy=2\nsz=1\ndz=-1\nError Spaceing must be a number of 0 or more use -h for help.\n"},
      {"no output name", {"-sx:2", "-sy:2", "-sz:1", "in.dat"}, 1,
       kUsage + "Error Outputfile not set use -h for help.\n"},
      {"input missing", {"-sx:2", "-sy:2", "-sz:1", "none.dat", "out.nih"}, 1,
       "sx=2\nsy=2\nsz=1\nInputfile:none.dat\nOutputfile:out.nih\nError durring read!\n"
       "Could not read none.dat: No such file or directory\n"},
      {"input too short", {"-sx:2", "-sy:2", "-sz:2", "in.dat", "out.nih"}, 1,
       "sx=2\nsy=2\nsz=2\nInputfile:in.dat\nOutputfile:out.nih\n"
       "Error Inputfile has 4 bytes, the sizes need 8 use -h for help.\n"},
      {"input too long", {"-sx:1", "-sy:1", "-sz:2", "in.dat", "out.nih"}, 1,
       "sx=1\nsy=1\nsz=2\nInputfile:in.dat\nOutputfile:out.nih\n"
       "Error Inputfile has 4 bytes, the sizes need 2 use -h for help.\n"},
      // Refused before the 2.1 GB of voxels are reserved.
      {"huge sizes on a tiny input", {"-sx:10000", "-sy:10000", "-sz:21", "in.dat", "out.nih"}, 1,
       "sx=10000\nsy=10000\nsz=21\nInputfile:in.dat\nOutputfile:out.nih\n"
       "Error Inputfile has 4 bytes, the sizes need 2100000000 use -h for help.\n"},
      {"output not writable", {"-sx:2", "-sy:2", "-sz:1", "in.dat", "nodir/out.nih"}, 1,
       "sx=2\nsy=2\nsz=1\nInputfile:in.dat\nOutputfile:nodir/out.nih\nError durring write!\n"
       "Error:datacube:CANTWRITERAW\nCould not write nodir/out.nih: No such file or directory\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Cubepack(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // None of the failed runs may leave a volume file behind.
  EXPECT_EQ(ReadWholeFile(TempPath("out.nih")), "");
  // A list of allowed names also catches temporaries and files written under a shortened name,
  // which the check of out.nih would miss.
  for (const std::string& name : DirectoryEntries(TestDir()))
    EXPECT_TRUE(name == "in.dat" || name == ".stdout" || name == ".stderr") << name;
}

// A run that fails while writing (here: past the file size limit) leaves the
// earlier volume file byte for byte and no temporary beside it.
TEST(Cubepack, FailedWriteKeepsTheEarlierVolumeFile) {
  const std::string dir = TestDir();
  WriteWholeFile(dir + "/small.dat", std::string("\x00\xff\x33\x66", 4));
  // The 6400 bytes become a volume file of 52 + 8 * 6400 = 51252 bytes, past the limit of 8 blocks
  // used below.
  WriteWholeFile(dir + "/big.dat", std::string(40 * 40 * 4, '\x80'));
  // Creates the earlier volume file that both failing runs must leave untouched.
  ASSERT_EQ(Cubepack({"-sx:2", "-sy:2", "-sz:1", "small.dat", "out.nih"}).status, 0);
  const auto before = DirectoryContents(dir);
  const std::string old = ReadWholeFile(dir + "/out.nih");
  const std::vector<std::string> big = {"-sx:40", "-sy:40", "-sz:4", "big.dat", "out.nih"};
  // The ignored signal goes first: that run must leave the directory exactly as it was, and a
  // temporary left by a killed run would upset the comparison.
  for (bool ignore : {true, false}) {
    SCOPED_TRACE(ignore ? "signal ignored" : "killed by the signal");
    const RunResult r = RunUnderFileSizeLimit(CUBEPACK_PATH, big, dir, 8, ignore);
    if (ignore) {
      // With the signal ignored the program sees the failed write itself, so it can report the
      // reason and tidy up.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Error durring write!\nError:datacube:CANTWRITERAW\n"
                           "Could not write out.nih: File too large\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(DirectoryContents(dir), before);
    } else {
      // Death by a signal is reported as 128 plus its number. Only the old file is checked here,
      // because a killed program has no chance to clean up.
      EXPECT_EQ(r.status, 128 + SIGXFSZ);
      // Killed amid the write: the old file is still whole.
      EXPECT_EQ(ReadWholeFile(dir + "/out.nih"), old);
    }
  }
  // Without a limit the new volume replaces the old one.
  ASSERT_EQ(Cubepack(big).status, 0);
  // A header of 52 bytes plus 8 for each of the 6400 voxels. Success here also shows that whatever
  // the killed run left does not block a later one.
  EXPECT_EQ(ReadWholeFile(dir + "/out.nih").size(), 52u + 8u * 40 * 40 * 4);
}

struct PackCase {
  const char* name;
  bool invert;
  float expected[4];  // voxels (0,0), (1,0), (0,1), (1,1)
};

// The bytes 0, 255, 51 and 102 divided by 255 give 0, 1, 0.2 and 0.4. The first two form the top
// row, y = 1, so voxel (0,0) gets the third byte, 0.2. Inverting gives 1 minus the value, here
// 0.8.
TEST(Cubepack, RawBytesBecomeVoxelsTopRowFirst) {
  WriteWholeFile(TempPath("in.dat"), std::string("\x00\xff\x33\x66", 4));
  const PackCase cases[] = {
      {"plain", false, {0.2f, 0.4f, 0.0f, 1.0f}},
      {"inverted", true, {0.8f, 0.6f, 1.0f, 0.0f}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-sx:2", "-sy:2", "-sz:1", "in.dat", "out.nih"};
    // Placed first so that its line opens the output, which the prefix check below relies on.
    if (c.invert) args.insert(args.begin(), "-i");
    const RunResult r = Cubepack(args);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.invert ? "Invert Data\n" : "sx=2\n", 0), 0u);

    // Reading a volume prints progress lines; they are captured to keep them out of the test's own
    // output.
    testing::internal::CaptureStdout();
    DataCube cube(3);
    const int code = cube.ReadFromNIH(TempPath("out.nih").c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    EXPECT_FLOAT_EQ(cube(0, 0, 0), c.expected[0]);
    EXPECT_FLOAT_EQ(cube(1, 0, 0), c.expected[1]);
    EXPECT_FLOAT_EQ(cube(0, 1, 0), c.expected[2]);
    EXPECT_FLOAT_EQ(cube(1, 1, 0), c.expected[3]);
    // Axes count from 1. Without -dx, -dy or -dz the spacing is 1, and the start is 0.
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(cube.start[i], 0);
      EXPECT_EQ(cube.spaceing[i], 1.0);
    }
  }
}

// Cubepack puts the first row at the highest y and cubedump writes the highest y first, so the two
// reversals cancel and the bytes return in their old order.
TEST(Cubepack, ThenCubedumpGivesBackTheSameBytes) {
  std::string bytes;
  // The factor 37 is odd, so the 60 bytes all differ before the change below (11, 48, 85 and so
  // on), and a swapped row, column or slice would show.
  for (int i = 0; i < 5 * 4 * 3; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  bytes[7] = static_cast<char>(255);  // the maximum keeps the scale at 1
  WriteWholeFile(TempPath("in.dat"), bytes);
  // Only the z spacing is given; the 2.5 must pass through the volume file into the information
  // text, with 1 for x and y.
  ASSERT_EQ(Cubepack({"-sx:5", "-sy:4", "-sz:3", "-dz:2.5", "in.dat", "v.nih"}).status, 0);
  const RunResult r = RunProgram(CUBEDUMP_PATH, {"v.nih", "back.dat"}, TestDir());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(ReadWholeFile(TempPath("back.dat")), bytes);
  EXPECT_NE(ReadWholeFile(TempPath("back.dat.info.txt")).find("Spaceing:1:1\n2:1\n3:2.5\n"),
            std::string::npos);
}

}  // namespace
