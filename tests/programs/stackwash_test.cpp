/*
 * Runs the stackwash program as a child process and checks its exit status, its printed lines and
 * the files it leaves. Small volumes are painted through DataCube or written as zpx files into a
 * test directory, and results are read back through DataCube or compared byte for byte. The tests
 * follow a run from the command line through loading, clipping and filtering to the written
 * results, then make single steps fail. They share the fixed opening, help and closing texts and
 * the list of output names, so a changed message or a new output file has to be entered there
 * first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/zpx_fixture.h"
#include "volume/datacube.h"

namespace {

const std::string kCube = "Create new view cube...done. Size :256*256*1\n";
// Closing text of a run that held no volume. Once a volume has been loaded and filtered, lines for
// the freed volumes stand before "done.", which is why the full run below spells out its own
// ending.
const std::string kBye = "deleting reconstruction, Free all data\ndone.\n";
// Printed with status 0 when there are no arguments at all, but with status 1 and an error line
// when options are given without a file name.
const std::string kUsage = "Usage: stackwash[Options] filename.zpx  ,  use -h for more help\n";
const std::string kHelp =
    "Usage: stackwash [Options] filename.zpx \n"
    "             Options(optional)\n"
    "-------------------------------------------\n"
    "-lnih      load nih file insted of zpx\n"
    "-ch:nr     Read Channel nr\n"
    "-is:value  Set Integrationsize to value(int), must be odd\n"
    "-ts:nr     Number of time steps\n"
    "-fl:level  Filter on level\n"
    "-tl:value  Set low threshold to value(0..255)\n"
    "-th:value  Set high threshold to value(0..255)\n"
    "\n"
    "Output\n"
    "The output will be written to the files:\n"
    "filterresult.nih  : Saved DataCube for later processing\n"
    "datatoshow.dat    : Data as unsigned char x,y,z \n"
    "datatoshow.txt    : Information about size and spaceing\n"
    "For debugging purpose you will also find a file\n"
    "loadedcube.dat    : native data see above\n"
    "-------------------------------------------\n";

// Listed in the order the program writes them. The failure tests rely on that order, and the
// length of the list enters a file count further down.
const char* const kOutputs[] = {"loadedcube.nih", "loadedcube.dat", "loadedcube.dat.info.txt",
                                "filterresult.nih", "datatoshow.dat", "datatoshow.dat.info.txt"};

// True for a directory as well as for a file.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A noisy ball with one rod, 0..1 with both ends taken, so loading leaves
// every voxel as it is.
void WriteCell(const std::string& path) {
  std::unique_ptr<DataCube> cube = NewCube(20, 16, 8, 0.5, 0.5, 2.0);
  PaintBall(*cube, 10, 8, 4, 3);
  PaintRod(*cube, {10, 8, 4, 19, 8, 4, 0.8}, 0.5f);
  AddNoise(*cube, 0.1f, 3);
  // Set after the noise, which would otherwise move them. Loading stretches a volume to 0..1, so
  // with both ends present the stretch changes nothing and loadedcube.nih can be compared with
  // cell.nih byte for byte.
  cube->data[0] = 0.0f;
  cube->data[1] = 1.0f;
  // ASSERT returns from this helper alone; a caller carries on and fails later at the missing or
  // incomplete file.
  ASSERT_EQ(cube->WriteToNIH(path.c_str()), 0);
}

// stackwash -lnih with the options on a new cell.nih in `dir`.
RunResult WashCell(const std::string& dir, const std::vector<std::string>& options) {
  WriteCell(dir + "/cell.nih");
  std::vector<std::string> args = {"-lnih"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("cell.nih");
  return RunProgram(STACKWASH_PATH, args, dir);
}

// The raw bytes and information text this system writes for a volume file.
std::string RawOf(const std::string& nih, const std::string& scratch) {
  // Gives the expected content of a .dat file and its .info.txt, joined by a bar so one comparison
  // covers both. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  // The scratch files stay in the directory, which matters to tests that compare whole
  // directories.
  DataCube c(3);
  EXPECT_EQ(c.ReadFromNIH(nih.c_str()), 0);
  EXPECT_EQ(c.writeRAW(scratch.c_str(), "unused"), 0);
  return ReadWholeFile(scratch) + "|" + ReadWholeFile(scratch + ".info.txt");
}

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(Stackwash, CommandLinesPrintTheirLinesAndStatus) {
  // One character more than the 99 a file name may have at loading. The parser has its own, larger
  // limit of 254, tested with 300 characters, where the message shows the cut name.
  const std::string longName(100, 'n');
  // Three kinds of bad value behave differently. Text with no number at all, as in -ch:x, keeps
  // the default and prints it; an empty value is skipped silently; a number followed by more
  // characters, as in -is:7x, is refused. Integers follow %i, so 0x3 is 3 and 010 is 8. For
  // thresholds beyond int, -4294967296 is a telling choice: cut to 32 bits it would become 0, a
  // valid threshold. The -h lines carry a dummy file name to reach the help text instead of the
  // missing-name error.
  const LineCase cases[] = {
      {"no argument", {}, 0, kCube + kUsage + kBye},
      {"help with a file name", {"-h", "a.zpx"}, 0, kCube + kHelp + kBye},
      {"option without file name", {"-ts:2"}, 1,
       kCube + kUsage + "Error Inputfile not set use -h for help.\n" + kBye},
      {"thresholds echoed as doubles", {"-tl:50", "-th:200", "-h", "a"}, 0,
       kCube + "Threshold low:50\nThreshold High:200\n" + kHelp + kBye},
      {"integers as %i reads them", {"-ch:2", "-is:7", "-ts:0x3", "-fl:010", "-h", "a"}, 0,
       kCube + "Reading Channel:2\nIntegartion size:7\nTime steps:3\nFilter level:8\n" + kHelp +
           kBye},
      {"no number keeps the field and prints it", {"-ch:x", "-is:y", "-ts:-", "-fl:z", "-h", "a"},
       0,
       kCube + "Reading Channel:1\nIntegartion size:10\nTime steps:4\nFilter level:-1\n" + kHelp +
           kBye},
      {"thresholds without a number", {"-tl:x", "-th:abc", "-h", "a"}, 0,
       kCube + "Threshold low:0\nThreshold High:255\n" + kHelp + kBye},
      {"empty values skipped", {"-ch:", "-is", "-tl:", "-th:", "-h", "a"}, 0, kCube + kHelp + kBye},
      {"nih file type", {"-lnih", "-q:1", "-h", "a"}, 0, kCube + "Read nih file\n" + kHelp + kBye},
      {"trailing characters refused", {"-is:7x", "cell.nih"}, 1,
       kCube + "Error Value of -is is no number use -h for help.\n" + kBye},
      {"threshold with a fraction refused", {"-tl:50.5", "cell.nih"}, 1,
       kCube + "Error Value of -tl is no number use -h for help.\n" + kBye},
      {"channel beyond int refused", {"-ch:99999999999", "cell.nih"}, 1,
       kCube + "Error Value of -ch is no number use -h for help.\n" + kBye},
      {"file name longer than the loading block holds", {"-lnih", longName}, 1,
       kCube + "Read nih file\nError Filename " + longName +
           " is too long (up to 99 characters) use -h for help.\n" + kBye},
      {"file name cut by the parser", {std::string(300, 'c')}, 1,
       kCube + "Error Filename " + std::string(254, 'c') +
           "... is too long (up to 254 characters) use -h for help.\n" + kBye},
      {"blanks around numbers", {"-ts: 3 ", "-tl:\t40", "-h", "a"}, 0,
       kCube + "Time steps:3\nThreshold low:40\n" + kHelp + kBye},
      {"threshold in exponent form refused", {"-th:1e3", "cell.nih"}, 1,
       kCube + "Error Value of -th is no number use -h for help.\n" + kBye},
      {"time steps with a unit refused", {"-ts:4steps", "cell.nih"}, 1,
       kCube + "Error Value of -ts is no number use -h for help.\n" + kBye},
      {"hexadecimal prefix without digits refused", {"-fl:0x", "cell.nih"}, 1,
       kCube + "Error Value of -fl is no number use -h for help.\n" + kBye},
      {"threshold beyond int refused", {"-tl:-4294967296", "cell.nih"}, 1,
       kCube + "Error Value of -tl is no number use -h for help.\n" + kBye},
      {"option value cut by the parser", {"-ts:" + std::string(100, '1'), "cell.nih"}, 1,
       kCube + "Error Option -ts... is too long (names up to 14, values up to 95 characters) "
               "use -h for help.\n" + kBye},
      {"option name cut by the parser", {"-" + std::string(15, 'l') + ":1", "cell.nih"}, 1,
       kCube + "Error Option -" + std::string(14, 'l') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n" +
           kBye},
  };
  const std::string dir = TestDir();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(STACKWASH_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    // The whole output is compared, so a refused line that went on to load cell.nih, which does
    // not exist here, would be caught by the extra load error.
    EXPECT_EQ(r.out, c.out);
  }
  for (const char* file : kOutputs) EXPECT_FALSE(Exists(dir + "/" + file)) << file;
}

TEST(Stackwash, VolumeFileIsFilteredAndWritten) {
  const std::string dir = TestDir();
  WriteCell(dir + "/cell.nih");
  const RunResult r = RunProgram(STACKWASH_PATH, {"-lnih", "-ts:2", "cell.nih"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, kCube.size()), kCube);
  // The type printed for a volume file is 2; the zpx series below prints 0.
  EXPECT_TRUE(Contains(r.out, "Read nih file\nTime steps:2\nProcess with file:cell.nih\n"
                              "SetLoadingOptions\nfiletype:2\n"));
  EXPECT_TRUE(Contains(r.out, "Save NIH File:loadedcube.nih\nStart to filter\n1\n2\n3\n"));
  EXPECT_TRUE(Contains(r.out, "% done\n"));
  EXPECT_TRUE(Contains(r.out, "3\nSave NIH File:filterresult.nih\n"));
  EXPECT_FALSE(Contains(r.out, "Error"));
  const std::string tail = "deleting reconstruction, Free all data\ndelete origin\n"
                           "delete transformed\ndelete filtered\ndone.\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

  // The loaded volume is the file itself: it already spans 0..1.
  EXPECT_EQ(ReadWholeFile(dir + "/loadedcube.nih"), ReadWholeFile(dir + "/cell.nih"));
  // The raw copy is checked against cell.nih itself, which is valid because the comparison above
  // showed that loading changed nothing.
  EXPECT_EQ(ReadWholeFile(dir + "/loadedcube.dat") + "|" +
                ReadWholeFile(dir + "/loadedcube.dat.info.txt"),
            RawOf(dir + "/cell.nih", dir + "/scratch"));
  EXPECT_EQ(ReadWholeFile(dir + "/datatoshow.dat") + "|" +
                ReadWholeFile(dir + "/datatoshow.dat.info.txt"),
            RawOf(dir + "/filterresult.nih", dir + "/scratch"));

  // Smoothed: the same grid, less spread between neighbours.
  DataCube in(3), out(3);
  ASSERT_EQ(in.ReadFromNIH((dir + "/cell.nih").c_str()), 0);
  ASSERT_EQ(out.ReadFromNIH((dir + "/filterresult.nih").c_str()), 0);
  ASSERT_EQ(out.NrOfElements(), in.NrOfElements());
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(out.spaceing[a], in.spaceing[a]);
  // Sums the jumps between consecutive voxels before and after. A filter that merely copied its
  // input would give equal sums and fail, as it must at least halve them.
  double stepIn = 0, stepOut = 0;
  for (int i = 1; i < in.NrOfElements(); ++i) {
    stepIn += std::fabs(in.data[i] - in.data[i - 1]);
    stepOut += std::fabs(out.data[i] - out.data[i - 1]);
  }
  EXPECT_LT(stepOut, 0.5 * stepIn);
}

// Without time steps the filter hands the clipped volume on unchanged.
TEST(Stackwash, ThresholdsClipTheVolumeBeforeTheFilter) {
  const std::string dir = TestDir();
  std::unique_ptr<DataCube> in = NewCube(12, 10, 6);
  // The values run 0, 0.1 up to 1.0 and repeat, so the volume already spans the full range and
  // loading does not rescale it before the thresholds apply.
  for (int i = 0; i < in->NrOfElements(); ++i) in->data[i] = (i % 11) / 10.0f;
  ASSERT_EQ(in->WriteToNIH((dir + "/steps.nih").c_str()), 0);
  const RunResult r =
      RunProgram(STACKWASH_PATH, {"-lnih", "-tl:40", "-th:190", "-ts:0", "steps.nih"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Threshold low:40\nThreshold High:190\nTime steps:0\n"));
  DataCube out(3);
  ASSERT_EQ(out.ReadFromNIH((dir + "/filterresult.nih").c_str()), 0);
  ASSERT_EQ(out.NrOfElements(), in->NrOfElements());
  for (int i = 0; i < in->NrOfElements(); ++i) {
    // Values outside the thresholds go to 0 or 1, not to the threshold: 0.1 becomes 0 and 0.8
    // becomes 1, while 0.2 and 0.7 pass unchanged. The cuts at 0.15 and 0.75 lie between two
    // steps, so float rounding cannot tip a voxel to the wrong side.
    const float v = in->data[i];
    // 40/255 lies between 0.1 and 0.2, 190/255 between 0.7 and 0.8.
    const float expected = v < 0.15f ? 0.0f : (v > 0.75f ? 1.0f : v);
    ASSERT_NEAR(out.data[i], expected, 1e-6) << i;
  }
}

// stackwash for one time step on a series of one 12 x 10 x 6 zpx file,
// NAME000.zpx, with the given z step.
RunResult WashSmallSeries(const std::string& dir, const std::string& name, int32_t zStep) {
  ZpxLayout layout;
  layout.x = 12;
  layout.y = 10;
  layout.slices = 6;
  layout.zStep = zStep;
  WriteZpx(dir + "/" + name + "000.zpx", layout);
  // The program gets the printf pattern, not a file name, and fills in the numbers itself; 000 is
  // the first one it must try.
  return RunProgram(STACKWASH_PATH, {"-ts:1", name + "%03d.zpx"}, dir);
}

TEST(Stackwash, ZpxSeriesFileZeroIsRead) {
  const std::string dir = TestDir();
  const RunResult r = WashSmallSeries(dir, "stack", ZpxLayout().zStep);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Process with file:stack%03d.zpx\nSetLoadingOptions\nfiletype:0\n"));
  EXPECT_TRUE(Contains(r.out, "Load ZPX Data\n"));
  DataCube c(3);
  ASSERT_EQ(c.ReadFromNIH((dir + "/filterresult.nih").c_str()), 0);
  // Three different sizes, so swapped axes would show.
  EXPECT_EQ(c.size[1], 12);
  EXPECT_EQ(c.size[2], 10);
  EXPECT_EQ(c.size[3], 6);
}

// A z step of 0 gives the z spacing 0 that a volume file may hold: the
// filtered volume file keeps it, and the next programs of the road read it.
TEST(Stackwash, ZpxSeriesWithZStepZeroGivesAVolumeFileTheRoadReads) {
  const std::string dir = TestDir();
  const RunResult r = WashSmallSeries(dir, "flat", 0);
  ASSERT_EQ(r.status, 0) << r.out;
  DataCube c(3);
  ASSERT_EQ(c.ReadFromNIH((dir + "/filterresult.nih").c_str()), 0);
  EXPECT_EQ(c.spaceing[3], 0.0);
  // -0.0 equals 0.0, so the comparison above cannot tell them apart. The sign matters because the
  // z spacing has the opposite sign to the z step, and a zero step could easily turn into -0.0 and
  // be written as "-0" in the information text.
  EXPECT_FALSE(std::signbit(c.spaceing[3]));
  const RunResult split = RunProgram(VOXSPLIT_PATH, {"-st:GT", "filterresult.nih"}, dir);
  EXPECT_EQ(split.status, 0) << split.out;
  const RunResult dump = RunProgram(CUBEDUMP_PATH, {"filterresult.nih", "out"}, dir);
  EXPECT_EQ(dump.status, 0) << dump.out;
  const std::string info = ReadWholeFile(dir + "/out.info.txt");
  // The expected ending is six characters long; on a shorter text the subtraction below would wrap
  // round and substr would throw.
  ASSERT_GE(info.size(), 6u);
  EXPECT_EQ(info.substr(info.size() - 6), "\n3:0\n\n") << info;
}

struct FailureCase {
  const char* name;
  const char* blocker;  // a directory standing where this output goes
  std::string line;
  const char* lastWritten;  // the last file the run still wrote
};

TEST(Stackwash, FailedStepsSayWhichAndExitWithOne) {
  // After the missing input, the cases follow the order of writing, each blocking one output with
  // a directory. The last file written before it proves that the run got as far as the blocked
  // step and not just to some earlier error.
  const FailureCase cases[] = {
      {"volume file missing", nullptr,
       "-----------------\nError: Load\nCould not read cell.nih: No such file or directory\n" +
           kBye,
       nullptr},
      {"loaded volume file", "loadedcube.nih",
       "Save NIH File:loadedcube.nih\nERROR, while writing loadedcube.nih\n"
       "Could not write loadedcube.nih: Is a directory\ndeleting reconstruction",
       nullptr},
      {"loaded raw bytes", "loadedcube.dat",
       "Error: Saving loadedcube.dat\nError:datacube:CANTWRITERAW\n"
       "Could not write loadedcube.dat: Is a directory\n",
       "loadedcube.nih"},
      {"filter result", "filterresult.nih",
       "Save NIH File:filterresult.nih\nError: Saving\n"
       "Could not write filterresult.nih: Is a directory\n",
       "loadedcube.dat"},
      {"raw bytes of the result", "datatoshow.dat",
       "Error: Saving datatoshow.dat\nError:datacube:CANTWRITERAW\n"
       "Could not write datatoshow.dat: Is a directory\n",
       "filterresult.nih"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable refers to the array element itself, so the pointer difference is its index
    // and gives every case a directory of its own. Files from one case can then not satisfy the
    // checks of another.
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Without a blocker no cell.nih is written either, and that absence is the failure this case
    // wants.
    if (c.blocker != nullptr) {
      WriteCell(dir + "/cell.nih");
      ASSERT_EQ(mkdir((dir + "/" + c.blocker).c_str(), 0700), 0);
    }
    const RunResult r = RunProgram(STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, c.line)) << r.out;
    if (c.lastWritten != nullptr) {
      EXPECT_TRUE(Exists(dir + "/" + c.lastWritten));
    }
    // This is the last file of a complete run, so it must be missing whichever step failed.
    EXPECT_FALSE(Exists(dir + "/datatoshow.dat.info.txt"));
  }
}

TEST(Stackwash, FullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  // The input is written before the limit applies. Its 20 x 16 x 8 = 2560 voxels take 20480 bytes
  // at 8 bytes each, and the limit below has to stay under that or the loaded volume would be
  // written after all.
  WriteCell(dir + "/cell.nih");
  // The volume files (8 bytes a voxel) do not fit; the output does.
  const RunResult r =
      RunUnderFileSizeLimit(STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, dir, 39, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "ERROR, while writing loadedcube.nih\n"
                              "Could not write loadedcube.nih: File too large\n"))
      << r.out;
  EXPECT_FALSE(Exists(dir + "/filterresult.nih"));
}

// Volume files the pipeline cannot work on are refused at load, before
// anything is written.
TEST(Stackwash, VolumesThePipelineCannotUseAreRefused) {
  struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  };
  const RefusalCase cases[] = {
      {"magic neither 1002 nor 1001", {"-lnih", "foreign.nih"},
       "Read NIH file\nwrong magic number\n"},
      {"voxels that are not finite", {"-lnih", "notfinite.nih"},
       "Reconstruction::Load:Error, 2 of 2560 voxels are not finite (NaN or infinite)\n"},
      {"spacing beyond a float", {"-lnih", "huge.nih"},
       "Reconstruction::Load:Error, spaceing 1e+38 of axis z puts positions beyond the range of "
       "a float\n"},
      // 125 / 8 pixels / zoom 1e-37 in x.
      {"zpx zoom that puts positions beyond a float", {"stack%03d.zpx"},
       " of axis x puts positions beyond the range of a float\n"},
      // A negative zoom would mirror the volume, a tiny one never end the run.
      {"negative zpx zoom", {"mirrored%03d.zpx"},
       "Filename:mirrored000.zpx\nFailed to read spaceing\n"},
      {"tiny negative zpx zoom", {"tiny%03d.zpx"}, "Filename:tiny000.zpx\nFailed to read spaceing\n"},
      // A z step above 0 gives a negative z spacing: a mirrored volume, and
      // a volume file the next program would refuse.
      {"zpx z step above 0", {"upwards%03d.zpx"},
       "Filename:upwards000.zpx\nFailed to read spaceing\n"},
      {"largest zpx z step", {"highest%03d.zpx"},
       "Filename:highest000.zpx\nFailed to read spaceing\n"},
  };
  const std::string dir = TestDir();
  // As long as the header of a volume file: the 163892 bytes of big.nih further down are 52 more
  // than its 20480 voxels of 8 bytes need. All zero, it reads as magic number 0.
  WriteWholeFile(dir + "/foreign.nih", std::string(52, '\0'));
  WriteCell(dir + "/cell.nih");
  DataCube cube(3);
  ASSERT_EQ(cube.ReadFromNIH((dir + "/cell.nih").c_str()), 0);
  // One infinite and one NaN voxel give the "2 of 2560" in the expected message, so both kinds are
  // counted.
  cube.data[100] = -INFINITY;
  cube.data[200] = NAN;
  ASSERT_EQ(cube.WriteToNIH((dir + "/notfinite.nih").c_str()), 0);
  // The voxels are made finite again so that huge.nih can be refused for its spacing alone.
  cube.data[100] = cube.data[200] = 0.0f;
  // 1e38 itself fits a float, whose largest value is about 3.4e38, but a voxel four slices along
  // would lie at 4e38. The check therefore has to look at positions, not just at the spacing.
  cube.spaceing[3] = 1e38;
  ASSERT_EQ(cube.WriteToNIH((dir + "/huge.nih").c_str()), 0);
  ZpxLayout zoomed;
  zoomed.zoom = 1e-37f;
  WriteZpx(dir + "/stack000.zpx", zoomed);
  // The same layout is written again with just the zoom changed, so the refusal can have no other
  // cause.
  zoomed.zoom = -0.5f;
  WriteZpx(dir + "/mirrored000.zpx", zoomed);
  zoomed.zoom = -1e-29f;
  WriteZpx(dir + "/tiny000.zpx", zoomed);
  ZpxLayout stepped;
  stepped.zStep = 1000;
  WriteZpx(dir + "/upwards000.zpx", stepped);
  // The largest 32-bit value, to show that the refusal of positive steps holds up to the end of
  // the range.
  stepped.zStep = 2147483647;
  WriteZpx(dir + "/highest000.zpx", stepped);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(STACKWASH_PATH, c.args, dir);
    EXPECT_EQ(r.status, 1);
    // The reason must be followed directly by the load error and the closing text, so any further
    // step after the refusal would break the match.
    EXPECT_TRUE(Contains(r.out, c.line + "-----------------\nError: Load\n" + kBye)) << r.out;
  }
  for (const char* file : kOutputs) EXPECT_FALSE(Exists(dir + "/" + file)) << file;
}

// The filter raises an odd integration size by one and counts its steps one
// past the given number: values whose arithmetic would overflow an int are
// refused before anything is loaded; up to the bound they reach the filter.
TEST(Stackwash, FilterValuesBeyondTheFiltersArithmeticAreRefusedBeforeLoading) {
  struct ValueCase {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string line;  // printed before the load, or the whole output when refused
    bool loads;
    const char* failedStep;  // nullptr for a complete run
  };
  const std::string tooLargeIs =
      kCube + "Read nih file\nError Value of -is is too large (up to 2147483646) use -h for help.\n" +
      kBye;
  const std::string tooLargeTs =
      kCube + "Read nih file\nError Value of -ts is too large (up to 2147483646) use -h for help.\n" +
      kBye;
  // The bound is 2147483646, one below the largest int. An odd size of 2147483647 raised by one
  // would overflow, and so would a step counter that runs one past 2147483647. The hexadecimal and
  // octal cases spell that same number, since %i accepts those forms. Step counts at the bound
  // come with a window no volume can hold, so the filter stops at its first step instead of
  // running two thousand million of them.
  const ValueCase cases[] = {
      {"integration size one past the bound", {"-is:2147483647"}, 1, tooLargeIs, false, nullptr},
      {"integration size past the bound in hexadecimal", {"-is:0x7fffffff"}, 1, tooLargeIs, false,
       nullptr},
      {"integration size past the bound in octal", {"-is:017777777777"}, 1, tooLargeIs, false,
       nullptr},
      // Refused at -ts: the window that would end a filter run early is not read.
      {"time steps one past the bound", {"-ts:2147483647", "-is:2147483646"}, 1, tooLargeTs, false,
       nullptr},
      {"time steps past the bound in hexadecimal", {"-ts:0x7FFFFFFF", "-is:2147483646"}, 1,
       tooLargeTs, false, nullptr},
      {"integration size beyond an int", {"-is:2147483648"}, 1, tooLargeIs, false, nullptr},
      {"integration size far beyond an int", {"-is:99999999999"}, 1, tooLargeIs, false, nullptr},
      {"time steps beyond an int", {"-ts:0x80000000"}, 1, tooLargeTs, false, nullptr},
      {"time steps far beyond an int", {"-ts:99999999999"}, 1, tooLargeTs, false, nullptr},
      // A window larger than every block: the first step refuses it.
      {"integration size at the bound", {"-is:2147483646"}, 1, "Integartion size:2147483646\n",
       true, "Error: FirstFilter\n"},
      {"integration size at the bound in hexadecimal", {"-is:0x7ffffffe"}, 1,
       "Integartion size:2147483646\n", true, "Error: FirstFilter\n"},
      {"time steps at the bound", {"-ts:2147483646", "-is:2147483646"}, 1,
       "Time steps:2147483646\nIntegartion size:2147483646\n", true, "Error: FirstFilter\n"},
      {"smallest time-step count skips the filter", {"-ts:-2147483648"}, 0,
       "Time steps:-2147483648\n", true, nullptr},
      {"time steps below an int", {"-ts:-2147483649"}, 1,
       kCube + "Read nih file\nError Value of -ts is too small (from -2147483648 up to "
               "2147483646) use -h for help.\n" + kBye,
       false, nullptr},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const RunResult r = WashCell(dir, c.options);
    EXPECT_EQ(r.status, c.status);
    // A refused value must give exactly this output: it is not echoed, and nothing is loaded or
    // written.
    if (!c.loads) {
      EXPECT_EQ(r.out, c.line);
      for (const char* file : kOutputs) EXPECT_FALSE(Exists(dir + "/" + file)) << file;
      continue;
    }
    EXPECT_TRUE(Contains(r.out, "Read nih file\n" + c.line + "Process with file:cell.nih\n"))
        << r.out.substr(0, 400);
    EXPECT_TRUE(Contains(r.out, "Called Loadmodule\n"));
    EXPECT_TRUE(Exists(dir + "/loadedcube.nih"));
    if (c.failedStep != nullptr) {
      // Shows just the last 400 characters on failure, as a run that got this far prints a lot and
      // the error stands at its end.
      EXPECT_TRUE(Contains(r.out, c.failedStep)) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
      EXPECT_FALSE(Exists(dir + "/filterresult.nih"));
    } else {
      EXPECT_FALSE(Contains(r.out, "Error"));
      EXPECT_TRUE(Exists(dir + "/filterresult.nih"));
    }
  }
}

// The filter takes integration sizes from 1: below that it has no window
// and is refused as the option is read, whatever the time steps. No time
// step at all, or fewer, skips the filter and is taken.
TEST(Stackwash, FilterSizesTheFilterCannotUseAreRefusedBeforeLoading) {
  struct ValueCase {
    const char* name;
    std::vector<std::string> options;
    std::string echoes;   // of the options before the refused one
    std::string refusal;  // empty for a complete run
  };
  const std::string tooSmallIs =
      "Error Value of -is is too small (from 1 up to 2147483646) use -h for help.\n";
  // Options are judged one by one from left to right, so with -ts:0 before -is:0 the time steps
  // are echoed first. The size is refused even there, although no filter step would use it. Size 1
  // is the smallest that must run to the end.
  const ValueCase cases[] = {
      {"integration size 0", {"-is:0"}, "", tooSmallIs},
      {"integration size -1", {"-is:-1"}, "", tooSmallIs},
      {"smallest integration size", {"-is:-2147483648"}, "", tooSmallIs},
      {"integration size below an int", {"-is:-99999999999"}, "", tooSmallIs},
      {"integration size 0 without time steps", {"-ts:0", "-is:0"}, "Time steps:0\n", tooSmallIs},
      {"integration size 0 in hexadecimal", {"-is:0x0"}, "", tooSmallIs},
      {"integration size 1", {"-is:1", "-ts:1"}, "", ""},
      {"no time step", {"-ts:0"}, "", ""},
      {"negative time steps", {"-ts:-3"}, "", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/small" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const RunResult r = WashCell(dir, c.options);
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, kCube + "Read nih file\n" + c.echoes + c.refusal + kBye);
      for (const char* file : kOutputs) EXPECT_FALSE(Exists(dir + "/" + file)) << file;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    EXPECT_FALSE(Contains(r.out, "Error"));
    for (const char* file : kOutputs) EXPECT_TRUE(Exists(dir + "/" + file)) << file;
  }
}

// A good result lies in the directory; a second run on another volume fails
// while writing its first file. Every earlier file stays byte for byte and,
// after a reported failure, no temporary is left.
TEST(Stackwash, FailedRunKeepsTheEarlierFiles) {
  const std::string dir = TestDir();
  WriteCell(dir + "/cell.nih");
  {
    std::unique_ptr<DataCube> big = NewCube(40, 32, 16);
    PaintBall(*big, 20, 16, 8, 5);
    ASSERT_EQ(big->WriteToNIH((dir + "/big.nih").c_str()), 0);
  }
  ASSERT_EQ(RunProgram(STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  // Two inputs and the six outputs, eight files. The count makes sure the snapshot holds a
  // complete earlier result before it serves as the reference.
  ASSERT_EQ(before.size(), 2u + sizeof(kOutputs) / sizeof(kOutputs[0]));

  // The 163892 bytes of the loaded volume file do not fit under 40 blocks.
  const RunResult r =
      RunUnderFileSizeLimit(STACKWASH_PATH, {"-lnih", "-ts:1", "big.nih"}, dir, 40, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "ERROR, while writing loadedcube.nih\n"
                              "Could not write loadedcube.nih: File too large\n"))
      << r.out;
  // Comparing the whole directory finds changed files and leftover temporaries alike.
  EXPECT_EQ(DirectoryContents(dir), before);

  // With false as the last argument the size signal ends the program in the middle of a write,
  // where the call above let the write fail with an error. A killed program cannot tidy up, so
  // below just the earlier files are compared and an extra temporary is allowed.
  const RunResult killed =
      RunUnderFileSizeLimit(STACKWASH_PATH, {"-lnih", "-ts:1", "big.nih"}, dir, 40, false);
  // The usual shell status for a process ended by a signal; with SIGXFSZ being 25 on Linux that is
  // 153.
  EXPECT_EQ(killed.status, 128 + SIGXFSZ);
  for (const auto& file : before)
    EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
}

// A run that fails after writing the loaded volume keeps what it wrote,
// each file whole, and leaves the earlier result of the later steps.
TEST(Stackwash, FailureAfterTheLoadedVolumeKeepsTheEarlierResult) {
  const std::string dir = TestDir();
  WriteCell(dir + "/cell.nih");
  {
    std::unique_ptr<DataCube> other = NewCube(20, 16, 8, 0.5, 0.5, 2.0);
    PaintBall(*other, 6, 6, 4, 3);
    // Makes sure the top of the range is present, so loading leaves this volume unscaled and
    // loadedcube.nih can equal other.nih.
    other->data[1] = 1.0f;
    ASSERT_EQ(other->WriteToNIH((dir + "/other.nih").c_str()), 0);
  }
  ASSERT_EQ(RunProgram(STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  // The filter refuses an integration size wider than the volume.
  const RunResult r = RunProgram(STACKWASH_PATH, {"-lnih", "-is:200", "other.nih"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Error: FirstFilter\n")) << r.out;
  EXPECT_EQ(ReadWholeFile(dir + "/loadedcube.nih"), ReadWholeFile(dir + "/other.nih"));
  EXPECT_EQ(ReadWholeFile(dir + "/loadedcube.dat") + "|" +
                ReadWholeFile(dir + "/loadedcube.dat.info.txt"),
            RawOf(dir + "/other.nih", dir + "/scratch"));
  // RawOf left these two behind; they are not in the earlier snapshot and would make the directory
  // comparison fail.
  std::remove((dir + "/scratch").c_str());
  std::remove((dir + "/scratch.info.txt").c_str());
  // Starts from the earlier snapshot and takes the present content for names beginning with the
  // ten letters of "loadedcube", which were checked against other.nih above. The comparison then
  // demands that filterresult.nih and the datatoshow files still come from the first run, and that
  // no file was added or lost.
  auto expected = before;
  for (auto& file : expected)
    if (file.first.compare(0, 10, "loadedcube") == 0) file.second = ReadWholeFile(dir + "/" + file.first);
  EXPECT_EQ(DirectoryContents(dir), expected);
}

}  // namespace
