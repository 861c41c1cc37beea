/*
 * Runs the built gridexport program, which turns a TIFF stack into a raw data file, an information
 * file and a header that OpenDX can import. The tests fix the messages for bad command lines, the
 * limits on spacings, the contents of the three files and the behaviour when reading or writing
 * fails. A successful export is compared with what DataCube's own writer produces for the same
 * stack and spacings, and one export is loaded by OpenDX itself. The last test makes an export,
 * lets a second one to the same name fail, and checks that the first is still complete.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vectors.h"
#include "tests/volume/tiff_fixture.h"
#include "tests/support/new_cube.h"
#include "volume/datacube.h"

namespace {

const std::string kUsage =
    "Usage: gridexport inputfilename.dat outputfilename\n"
    "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n"
    "-i Invert data\n";
// A call without arguments prints this line alone, while help and refusals for missing names print
// the three lines of kUsage.
const std::string kFirstLine = "Usage: gridexport inputfilename.dat outputfilename\n";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A 5 x 4 x 3 stack with spacings 0.5, 0.5 and 2 in its description and a
// distinct value in every voxel.
void WriteStack(const std::string& path) {
  // 60 voxels. The spacings differ from 1 on purpose of the tests below, which expect 1 where no
  // option is given and so can tell the stack's own values from the default.
  std::unique_ptr<DataCube> cube = NewCube(5, 4, 3, 0.5, 0.5, 2.0);
  // The values run from 0 to 1 in steps of 1/59, which is more than four steps of an 8-bit scale,
  // so neighbouring values stay distinct as bytes.
  for (int i = 0; i < cube->NrOfElements(); ++i) cube->data[i] = static_cast<float>(i) / 59.0f;
  ASSERT_EQ(cube->WriteToTIFF(path.c_str()), 0);
}

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(Gridexport, CommandLinesPrintTheirLinesAndStatus) {
  // The header prints six decimals. 1e-7 would become 0.000000, and 6e-7 would become 0.000001,
  // two thirds too large. 1e50 lies beyond the float maximum of about 3.4e38, and 1e-50 is below
  // the smallest float. An empty value, as in "-dx:", is neither echoed nor refused when help
  // follows.
  const LineCase cases[] = {
      {"no argument", {}, 0, kFirstLine},
      {"help with two names", {"-h", "in.tif", "out"}, 0, kUsage},
      {"option without file name", {"-dz:2"}, 1,
       kUsage + "Error Inputfile and Outputfile not set use -h for help.\n"},
      {"spacings echoed before the help", {"-dx:", "-dy:0.5", "-i", "-h", "in.tif", "out"}, 0,
       "dy=0.5\n" + kUsage},
      {"one file name", {"in.tif"}, 1, kUsage + "Error Outputfile not set use -h for help.\n"},
      {"spacing that is no number", {"-dz:foo", "in.tif", "out"}, 1,
       "Error Value of -dz is no number use -h for help.\n"},
      {"spacing with trailing characters", {"-dx:2mm", "in.tif", "out"}, 1,
       "Error Value of -dx is no number use -h for help.\n"},
      {"spacing beyond a float", {"-dy:1e50", "in.tif", "out"}, 1,
       "Error Value of -dy is no number use -h for help.\n"},
      {"infinite spacing", {"-dx:inf", "in.tif", "out"}, 1,
       "Error Value of -dx is no number use -h for help.\n"},
      {"spacing that is not a number", {"-dz:nan", "in.tif", "out"}, 1,
       "Error Value of -dz is no number use -h for help.\n"},
      {"spacing in exponent form with trailing characters", {"-dy:1e3x", "in.tif", "out"}, 1,
       "Error Value of -dy is no number use -h for help.\n"},
      // The header would carry 0.000000 or 0.000001: another grid.
      {"spacing below the header's decimals", {"-dx:1e-7", "in.tif", "out"}, 1,
       "Error Value of -dx is too small for the header's six decimals use -h for help.\n"},
      {"spacing carried far off", {"-dz:6e-7", "in.tif", "out"}, 1,
       "Error Value of -dz is too small for the header's six decimals use -h for help.\n"},
      {"spacing below a float", {"-dy:1e-50", "in.tif", "out"}, 1,
       "Error Value of -dy is too small for the header's six decimals use -h for help.\n"},
      // Carried as 0.000013 (or 0.000012): 4 % off.
      {"spacing carried 4 % off", {"-dx:1.25e-5", "in.tif", "out"}, 1,
       "Error Value of -dx is too small for the header's six decimals use -h for help.\n"},
      {"output name cut by the parser", {"in.tif", std::string(300, 'o')}, 1,
       "Error Filename " + std::string(254, 'o') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"input name cut by the parser", {std::string(256, 'i'), "out"}, 1,
       "Error Filename " + std::string(254, 'i') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"option value cut by the parser", {"-dx:1." + std::string(100, '5'), "in.tif", "out"}, 1,
       "Error Option -dx... is too long (names up to 14, values up to 95 characters) use -h for "
       "help.\n"},
      {"option name cut by the parser", {"-" + std::string(20, 'd') + ":1", "in.tif", "out"}, 1,
       "Error Option -" + std::string(14, 'd') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n"},
  };
  // in.tif does not exist here, so the expected texts also show that a spacing is refused before
  // the input is opened.
  const std::string dir = TestDir();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(GRIDEXPORT_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // One check serves the whole table, because its cases run in the same directory.
  EXPECT_FALSE(Exists(dir + "/out"));
}

struct SpacingCase {
  const char* name;
  std::vector<std::string> options;
  // The lines the program prints for the spacings it was given, before it names the files; empty
  // without options.
  std::string echo;
  // The spacing the header must carry, as x, y and z.
  double spacing[3];
};

TEST(Gridexport, CommandLineSpacingsReplaceTheStacks) {
  // 0.30000001192092896 is the float nearest to 0.3 written as a double. The program keeps the
  // option as a float, so the reference cube needs that value too.
  const SpacingCase cases[] = {
      {"no option: 1 in every axis", {}, "", {1, 1, 1}},
      {"z spacing given", {"-dz:2.5"}, "dz=2.5\n", {1, 1, 2.5}},
      {"every spacing given, -i ignored", {"-i", "-dx:0.25", "-dy:0.3", "-dz:4"},
       "dx=0.25\ndy=0.3\ndz=4\n", {0.25, 0.30000001192092896, 4}},
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteStack(dir + "/in.tif");
    // The options go first and the two names last, as in the usage line.
    std::vector<std::string> args = c.options;
    args.push_back("in.tif");
    args.push_back("out");
    const RunResult r = RunProgram(GRIDEXPORT_PATH, args, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // The lines "Inputfile:in.tif" and "Outputfile:out" have 17 and 15 characters with their
    // newlines, which gives the 32 after the echo.
    EXPECT_EQ(r.out.substr(0, c.echo.size() + 32), c.echo + "Inputfile:in.tif\nOutputfile:out\n");

    // The files are those of the writer for the stack with these spacings.
    DataCube cube(3);
    // The reference is made from the same in.tif and not from the cube in memory, so both exports
    // start from the same 8-bit values. The spacing must be set after reading, since the stack
    // brings its own.
    ASSERT_EQ(cube.ReadFromTIFF((dir + "/in.tif").c_str()), 0);
    Vector<double> spacing = VecD(c.spacing[0], c.spacing[1], c.spacing[2]);
    cube.SetSpaceing(spacing);
    ASSERT_EQ(cube.writeDataForDX((dir + "/expected").c_str()), 0);
    EXPECT_EQ(ReadWholeFile(dir + "/out"), ReadWholeFile(dir + "/expected"));
    // 5 x 4 x 3 voxels at one byte each. This also guards against two empty files comparing as
    // equal.
    EXPECT_EQ(ReadWholeFile(dir + "/out").size(), 60u);
    EXPECT_EQ(ReadWholeFile(dir + "/out.info.txt"), ReadWholeFile(dir + "/expected.info.txt"));
    const std::string header = ReadWholeFile(dir + "/out.general");
    std::string expected = ReadWholeFile(dir + "/expected.general");
    // The first header line names the data file, and the reference was written under another name
    // with its directory. The line is replaced up to its newline, which stays, so the remaining
    // lines can be compared as they are.
    expected.replace(0, expected.find('\n'), "file=out");
    EXPECT_EQ(header, expected);
    char positions[200];
    // Each axis is given as an origin of 0 and a step. The uneven blanks around the commas belong
    // to the format and must match the writer's; 0.25 appears as 0.250000.
    std::snprintf(positions, sizeof(positions),
                  "positions = regular, regular, regular, 0, %f , 0, %f, 0, %f \n", c.spacing[0],
                  c.spacing[1], c.spacing[2]);
    EXPECT_TRUE(Contains(header, "grid = 5  x 4  x 3\n"));
    EXPECT_TRUE(Contains(header, positions)) << header;
  }
}

// OpenDX computes the positions in float: a grid whose last position is
// beyond one is refused before anything is written.
TEST(Gridexport, SpacingsThatPutPositionsBeyondAFloatAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // The expected end of the output for a refused spacing; empty where the export succeeds.
    std::string tail;
  };
  // The last position is the spacing times one less than the number of voxels. Five voxels of 1e38
  // reach 4e38, beyond the float maximum of about 3.4e38; three slices of -2e38 reach the same
  // size below zero; four rows of 8e37 reach 2.4e38 and fit. 0.0000505 is carried as 0.000050 or
  // 0.000051, 0.99 % off either way, and is accepted, unlike the 4 % in the table of command
  // lines.
  const Case cases[] = {
      {"five voxels of 1e38", {"-dx:1e38", "in.tif", "out"}, 1,
       "Error Value of -dx puts positions beyond the range of a float use -h for help.\n"},
      {"three slices of -2e38", {"-dz:-2e38", "in.tif", "out"}, 1,
       "Error Value of -dz puts positions beyond the range of a float use -h for help.\n"},
      {"four rows of 8e37 still fit", {"-dy:8e37", "in.tif", "out"}, 0, ""},
      {"the smallest spacing the header carries", {"-dx:5e-5", "in.tif", "out"}, 0, ""},
      {"a spacing the header carries 0.99 % off", {"-dx:0.0000505", "in.tif", "out"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/float" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteStack(dir + "/in.tif");
    const RunResult r = RunProgram(GRIDEXPORT_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail) << r.out;
      // These refusals come after the stack was read, as they depend on its sizes, so the listing
      // checks that none of the output files was started.
      EXPECT_EQ(DirectoryEntries(dir),
                (std::vector<std::string>{".stderr", ".stdout", "in.tif"}));
    } else {
      EXPECT_TRUE(Exists(dir + "/out.general"));
    }
  }
}

TEST(Gridexport, OpenDxImportsTheExport) {
  const std::string dir = TestDir();
  WriteStack(dir + "/in.tif");
  // A z spacing of 2.5 is chosen because it differs from the stack's 2 and from the default 1, so
  // finding it in OpenDX's output shows that it came from the option.
  ASSERT_EQ(RunProgram(GRIDEXPORT_PATH, {"-dz:2.5", "in.tif", "out"}, dir).status, 0);
  // The script runs in the same directory, because the header refers to its data file by the
  // relative name out.
  WriteWholeFile(dir + "/import.net", "a = Import(\"out.general\");\nPrint(a, \"rd\");\n");
  const RunResult dx = RunProgram(
      "/usr/bin/dx", {"-processors", "1", "-memory", "64", "-script", "import.net"}, dir);
  EXPECT_EQ(dx.status, 0);
  // Both streams are searched, and both are shown on failure, so the check does not depend on
  // where OpenDX reports an error.
  EXPECT_FALSE(Contains(dx.out + dx.err, "ERROR")) << dx.out << dx.err;
  // 60 items are the 5 x 4 x 3 voxels, so the header's grid and the data file's length agree for
  // OpenDX as well.
  EXPECT_TRUE(Contains(dx.out, "60 items, unsigned byte")) << dx.out;
  EXPECT_TRUE(Contains(dx.out, "2.5")) << dx.out;
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

TEST(Gridexport, FailedReadsAndWritesExitWithOne) {
  // Content that cannot be used ends with the general read error, while a refusal by the system
  // adds its reason. A failed write prints three lines: the program's, the cube's error code and
  // the system's reason.
  const FailureCase cases[] = {
      {"input missing", {"missing.tif", "out"},
       "Error durring read!\nCould not read missing.tif: No such file or directory\n"},
      {"input a directory", {"sub", "out"}, "Error durring read!\nCould not read sub: Is a directory\n"},
      {"input no TIFF", {"plain", "out"}, "Error durring read!\n"},
      {"stack cut in the middle", {"cut.tif", "out"}, "Error durring read!\n"},
      {"slices of two sizes", {"mixed.tif", "out"}, "Error durring read!\n"},
      {"16-bit stack", {"wide.tif", "out"}, "Error durring read!\n"},
      {"pages sharing their strip", {"shared.tif", "out"}, "Error durring read!\n"},
      {"last page's strip offsets damaged", {"trimmed.tif", "out"}, "Error durring read!\n"},
      {"bits stored lowest first", {"fillorder.tif", "out"},
       "TIFF - type is not supported!\nError durring read!\n"},
      {"output under a file", {"in.tif", "plain/out"},
       "Error durring write of plain/out!\nError:datacube:CANTWRITERAW\n"
       "Could not write plain/out: Not a directory\n"},
  };
  const std::string dir = TestDir();
  WriteStack(dir + "/in.tif");
  // Has to come before the loop, which uses the damaged stacks as inputs. "plain" is an ordinary
  // file, so it serves both as an input that is no TIFF and as a path that cannot hold an output.
  ASSERT_TRUE(WriteDamagedStacks(dir));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(GRIDEXPORT_PATH, c.args, dir);
    EXPECT_EQ(r.status, 1);
    // Compares the end of the output, which leaves open what the program prints before the error.
    EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out) << r.out;
    EXPECT_FALSE(Exists(dir + "/out"));
  }
}

TEST(Gridexport, FullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  // 200 x 100 x 4 voxels give the 80000 bytes of the data file. The limit of 39 blocks must stay
  // below that and above what the messages need.
  std::unique_ptr<DataCube> cube = NewCube(200, 100, 4);
  ASSERT_EQ(cube->WriteToTIFF((dir + "/in.tif").c_str()), 0);
  // The 80000 bytes do not fit, the messages do.
  const RunResult r = RunUnderFileSizeLimit(GRIDEXPORT_PATH, {"in.tif", "out"}, dir, 39, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Error durring write of out!\nError:datacube:CANTWRITERAW\n"
                              "Could not write out: File too large\n"))
      << r.out;
}

}  // namespace

namespace {

// The data, information and header files are one export: a second export
// that fails while writing leaves the earlier three byte for byte and, after
// a reported failure, no temporary.
TEST(Gridexport, FailedExportKeepsTheEarlierOne) {
  const std::string dir = TestDir();
  WriteStack(dir + "/in.tif");
  // Its size differs from the first stack's, so data from the failed export could not pass for the
  // earlier 60 bytes.
  std::unique_ptr<DataCube> big = NewCube(200, 100, 4);
  ASSERT_EQ(big->WriteToTIFF((dir + "/big.tif").c_str()), 0);
  ASSERT_EQ(RunProgram(GRIDEXPORT_PATH, {"-dz:2.5", "in.tif", "out"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  // The two stacks and the three files of the export: out, out.info.txt and out.general.
  ASSERT_EQ(before.size(), 5u);

  // 80000 bytes do not fit under 8 blocks; the stack is read.
  const RunResult r = RunUnderFileSizeLimit(GRIDEXPORT_PATH, {"big.tif", "out"}, dir, 8, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Error durring write of out!\nError:datacube:CANTWRITERAW\n"
                              "Could not write out: File too large\n"))
      << r.out;
  // The comparison covers names and contents, so it fails on a leftover temporary and on an export
  // whose three files no longer belong together.
  EXPECT_EQ(DirectoryContents(dir), before);

  // This time the signal ends the process, reported as 128 plus its number. No cleanup can run
  // then, so the loop below checks the five earlier files and does not ask for an unchanged
  // directory.
  const RunResult killed = RunUnderFileSizeLimit(GRIDEXPORT_PATH, {"big.tif", "out"}, dir, 8, false);
  EXPECT_EQ(killed.status, 128 + SIGXFSZ);
  for (const auto& file : before)
    EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
}

}  // namespace
