/*
 * Runs the voxsplit program as a separate process in a scratch directory and judges it from
 * outside: by its exit status, by the text it prints and by the files it leaves. The inputs are
 * small synthetic volumes written just before the run, and the volume library reads the results
 * back or produces the bytes to compare with. The tests follow the run from the command line
 * through load, segmentation and saving, then make steps fail on purpose. Expected messages are
 * literal text, so a reworded line in the program has to be changed here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Opening lines of a run. The command line cases compare the whole output, so this text stands in
// front of whatever a case expects and kBye behind it.
const std::string kCube = "Create new view cube...done. Size :256*256*1\n";
const std::string kBye = "deleting reconstruction, Free all data\ndone.\n";
const std::string kUsage = "Usage: voxsplit[Options] filename.nih  ,  use -h for more help\n";
const std::string kHelp =
    "Usage: voxsplit [Options] filename.nih \n"
    "Options(optional)\n"
    "-------\n"
    "-lo:ZPX , load zpx in stead of nih\n"
    "-st:(kind) , kind= GT(GlobalThresholding) , LMV (LocalMeanValueAndNeigbours), FM "
    "(FastMarching), OTSU (Otsu Method)\n"
    "-eps:value   eps higher than neigbours\n"
    "-absl:value  Set absolute low threshold to value(0..1)\n"
    "-absh:value  Set absolute high threshold to value(0..1)\n"
    "\n"
    "Output\n"
    "The output will be written to the files:\n"
    "segmentationresult.nih : Saved DataCube for later processing\n"
    "datatoshow.dat    : Data as unsigned char x,y,z \n"
    "datatoshow.txt    : Information about size and spaceing\n"
    "For debugging purpose you will also find a file\n"
    "loadedcube.dat    : native data see above\n";

// Also true for a directory, so it says nothing about what kind of entry has the name.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Voxel i holds (i % 11) / 10: ten steps from 0 to 1, so loading keeps them.
std::unique_ptr<DataCube> Steps() {
  // 40 * 40 * 20 gives 32000 voxels. The file size limits and the "3 of 32000" message further
  // down depend on this count.
  std::unique_ptr<DataCube> cube = NewCube(40, 40, 20, 0.5, 0.5, 2.0);
  for (int i = 0; i < cube->NrOfElements(); ++i) cube->data[i] = (i % 11) / 10.0f;
  return cube;
}

// One command line with its exact exit status and complete output.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

// Checks argument handling alone. Cases that expect status 0 with options end in -h and a file
// name: help then ends the run after the options were echoed, and no volume is needed.
TEST(Voxsplit, CommandLinesPrintTheirLinesAndStatus) {
  // One character above the 99 that the loading block takes, but well below the 254 of the parser,
  // so it reaches the second of the two length checks.
  const std::string longName(100, 'n');
  // Limits are tested from just outside: a name of 255 characters is reported with its first 254,
  // an option name of 16 with its first 14, and a method value of 96 exceeds the 95 allowed. 1e50
  // is a valid double but above the largest float, about 3.4e38, so it counts as no number. Echo
  // lines come in command line order and before a complaint about the file name, as the case with
  // -st:GT and 255 characters shows.
  const LineCase cases[] = {
      {"no argument", {}, 0, kCube + kUsage + kBye},
      {"help with a file name", {"-h", "a.nih"}, 0, kCube + kHelp + kBye},
      {"option without file name", {"-st:GT"}, 1,
       kCube + kUsage + "Error Inputfile not set use -h for help.\n" + kBye},
      {"every method by its name", {"-st:GT", "-st:LMV", "-st:FM", "-st:OTSU", "-h", "a"}, 0,
       kCube + "Segmentation Type= GlobalThresholding\n"
               "Segmentation Type= LocalMeanValueAndNeigbours\n"
               "Segmentation Type=FastMarching\nSegmentation Type=Otsu\n" + kHelp + kBye},
      {"unknown method prints an empty line", {"-st:otsu", "-st:", "-h", "a"}, 0,
       kCube + "\n" + kHelp + kBye},
      {"zpx only by its exact name", {"-lo:zpx", "-lo:ZPX", "-q:1", "-h", "a"}, 0,
       kCube + "FileType=ZPX\n" + kHelp + kBye},
      {"thresholds echoed as doubles", {"-eps:0.05", "-absl:0.1", "-absh:0.5", "-h", "a"}, 0,
       kCube + "eps=0.05\nabsoluteLowThreshold=0.1\nabsoluteLowHighhold=0.5\n" + kHelp + kBye},
      {"empty values skipped", {"-eps:", "-absl", "-absh:", "-h", "a"}, 0, kCube + kHelp + kBye},
      {"threshold that is no number", {"-absh:x", "cell.nih"}, 1,
       kCube + "Error Value of -absh is no number use -h for help.\n" + kBye},
      {"trailing characters refused", {"-absl:0.1x", "cell.nih"}, 1,
       kCube + "Error Value of -absl is no number use -h for help.\n" + kBye},
      {"eps beyond a float", {"-eps:1e50", "cell.nih"}, 1,
       kCube + "Error Value of -eps is no number use -h for help.\n" + kBye},
      {"file name longer than the loading block holds", {longName}, 1,
       kCube + "Error Filename " + longName +
           " is too long (up to 99 characters) use -h for help.\n" + kBye},
      {"option value cut by the parser", {"-absh:" + std::string(120, '1'), "cell.nih"}, 1,
       kCube + "Error Option -absh... is too long (names up to 14, values up to 95 characters) "
               "use -h for help.\n" + kBye},
      {"blanks around numbers", {"-eps: 0.05 ", "-absl:\t0.1", "-h", "a"}, 0,
       kCube + "eps=0.05\nabsoluteLowThreshold=0.1\n" + kHelp + kBye},
      {"infinite threshold", {"-absh:inf", "cell.nih"}, 1,
       kCube + "Error Value of -absh is no number use -h for help.\n" + kBye},
      {"threshold that is not a number", {"-absl:nan", "cell.nih"}, 1,
       kCube + "Error Value of -absl is no number use -h for help.\n" + kBye},
      {"exponent with trailing characters", {"-eps:1e-2e", "cell.nih"}, 1,
       kCube + "Error Value of -eps is no number use -h for help.\n" + kBye},
      {"file name cut by the parser", {"-st:GT", std::string(255, 'c')}, 1,
       kCube + "Segmentation Type= GlobalThresholding\nError Filename " + std::string(254, 'c') +
           "... is too long (up to 254 characters) use -h for help.\n" + kBye},
      {"option name cut by the parser", {"-" + std::string(16, 'a') + ":0.1", "cell.nih"}, 1,
       kCube + "Error Option -" + std::string(14, 'a') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n" +
           kBye},
      {"method cut by the parser", {"-st:" + std::string(96, 'G'), "cell.nih"}, 1,
       kCube + "Error Option -st... is too long (names up to 14, values up to 95 characters) "
               "use -h for help.\n" + kBye},
  };
  // Shared by all cases. This test creates no cell.nih here, so the expected refusals have to come
  // from the arguments and not from reading a volume.
  const std::string dir = TestDir();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(VOXSPLIT_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    // Equality instead of a search, so an additional or missing line fails as well.
    EXPECT_EQ(r.out, c.out);
  }
  // Checked once after the loop: if a single case had gone on to save its volume, the file would
  // still lie here.
  EXPECT_FALSE(Exists(dir + "/loadedcube.dat"));
  EXPECT_FALSE(Exists(dir + "/segmentationresult.nih"));
}

// A run that should succeed; line is the text expected directly after "Start Segmentation".
struct MethodCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;
};

TEST(Voxsplit, EachMethodSegmentsAndWritesItsResult) {
  // Fast marching is absent because the driver refuses it; the failure cases cover that. The
  // second entry gives no -st, -absh or -eps, so its line also pins the defaults: structural
  // method, absHigh 0.3 and eps 0.01.
  const MethodCase cases[] = {
      {"global threshold", {"-st:GT", "-absh:0.45"}, "Start Global Thresholding\n"},
      {"structural, the default", {"-absl:0.1"},
       "Start structural thresholding\nAbsLow=0.1 absHigh=0.3 eps=0.01\n"},
      {"local Otsu", {"-st:OTSU"}, "Start segmentation by Otsumethod\n"},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The distance from the start of the array is the index of the case, which works because c is
    // a reference into it; a copy would break the subtraction. Separate directories keep the
    // output of one method from passing for that of the next.
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::unique_ptr<DataCube> in = Steps();
    ASSERT_EQ(in->WriteToNIH((dir + "/cell.nih").c_str()), 0);
    std::vector<std::string> args = c.args;
    args.push_back("cell.nih");
    const RunResult r = RunProgram(VOXSPLIT_PATH, args, dir);
    // Stops the test on failure, since the checks below read files that a successful run leaves.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "Process with file:cell.nih\nSetLoadingOptions\nfiletype:2\n"));
    // Searching for both pieces as one string also fixes their order, with nothing printed in
    // between.
    EXPECT_TRUE(Contains(r.out, "Start Segmentation\n" + c.line)) << r.out;
    EXPECT_TRUE(Contains(r.out, "done.\n\nFinished\nSave NIH File:segmentationresult.nih\n"));
    EXPECT_FALSE(Contains(r.out, "Error"));
    // The bypassed stages hand the loaded volume on: only the driver owns it.
    const std::string tail = "deleting reconstruction, Free all data\ndelete origin\n"
                             "delete segmented\ndone.\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

    DataCube out(3);
    ASSERT_EQ(out.ReadFromNIH((dir + "/segmentationresult.nih").c_str()), 0);
    // Has to stop the test on a mismatch: the loop over the voxels indexes both cubes with one
    // count.
    ASSERT_EQ(out.NrOfElements(), in->NrOfElements());
    // Axes count from 1; index 2 is y, as the message for huge.nih shows.
    for (int a = 1; a <= 3; ++a) EXPECT_EQ(out.spaceing[a], in->spaceing[a]);
    // Of the three methods, this is the one whose result is computed voxel by voxel here. The
    // conversion to std::string makes the comparison look at the characters and not at the
    // pointers.
    if (std::string(c.name) == "global threshold") {
      // The limit 0.45 lies between two steps, so rounding cannot tip a voxel: i = 4 holds 0.4 and
      // becomes 0, i = 5 holds 0.5 and becomes 1.
      for (int i = 0; i < out.NrOfElements(); ++i)
        ASSERT_EQ(out.data[i], in->data[i] > 0.45f ? 1.0f : 0.0f) << i;
    }
    // Raw bytes of the loaded and of the segmented volume.
    EXPECT_EQ(in->writeRAW((dir + "/expected.dat").c_str(), "unused"), 0);
    // Must be compared before the next writeRAW, which reuses expected.dat for the segmented
    // volume.
    EXPECT_EQ(ReadWholeFile(dir + "/loadedcube.dat"), ReadWholeFile(dir + "/expected.dat"));
    EXPECT_EQ(out.writeRAW((dir + "/expected.dat").c_str(), "unused"), 0);
    EXPECT_EQ(ReadWholeFile(dir + "/datatoshow.dat"), ReadWholeFile(dir + "/expected.dat"));
    EXPECT_EQ(ReadWholeFile(dir + "/datatoshow.dat.info.txt"),
              ReadWholeFile(dir + "/expected.dat.info.txt"));
  }
}

TEST(Voxsplit, ZpxSeriesIsSegmented) {
  const std::string dir = TestDir();
  ZpxLayout layout;
  layout.x = 12;
  layout.y = 10;
  layout.slices = 6;
  WriteZpx(dir + "/stack000.zpx", layout);
  // The file argument is a printf pattern: number 0 gives stack000.zpx, the one file present, and
  // its 6 slices make up the volume.
  const RunResult r = RunProgram(VOXSPLIT_PATH, {"-lo:ZPX", "-st:GT", "stack%03d.zpx"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  // The loader reports 0 for ZPX, where the NIH runs above report 2.
  EXPECT_TRUE(Contains(r.out, "filetype:0\n"));
  EXPECT_TRUE(Contains(r.out, "Load ZPX Data\n"));
  DataCube c(3);
  ASSERT_EQ(c.ReadFromNIH((dir + "/segmentationresult.nih").c_str()), 0);
  EXPECT_EQ(c.NrOfElements(), 12 * 10 * 6);
}

// A run that should end with status 1 after printing line. A null blocker puts nothing in the way,
// and a null lastWritten leaves out the check for an earlier output.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* blocker;  // a directory standing where this output goes
  std::string line;
  const char* lastWritten;
};

// The cases walk along the run: load, loadedcube.dat, segmentation, segmentationresult.nih,
// datatoshow.dat. Where lastWritten is set, it names an output from before the failing step, which
// shows that the run got that far.
TEST(Voxsplit, FailedStepsSayWhichAndExitWithOne) {
  const FailureCase cases[] = {
      {"volume file missing", {"missing.nih"}, nullptr,
       "-----------------\nError: Load\nCould not read missing.nih: No such file or directory\n" +
           kBye,
       nullptr},
      {"fast marching refused by the driver", {"-st:FM", "cell.nih"}, nullptr,
       "Start Segmentation\nFast Marching not implemented yet\ndelete segmented\nError: FirstSegmentaion\n",
       "loadedcube.dat"},
      {"loaded raw bytes", {"cell.nih"}, "loadedcube.dat",
       "Error: Saving loadedcube.dat\nError:datacube:CANTWRITERAW\n"
       "Could not write loadedcube.dat: Is a directory\n",
       nullptr},
      {"segmentation result", {"cell.nih"}, "segmentationresult.nih",
       "Save NIH File:segmentationresult.nih\nError: Saving\n"
       "Could not write segmentationresult.nih: Is a directory\n",
       "loadedcube.dat"},
      {"raw bytes of the result", {"cell.nih"}, "datatoshow.dat",
       "Error: Saving datatoshow.dat\nError:datacube:CANTWRITERAW\n"
       "Could not write datatoshow.dat: Is a directory\n",
       "segmentationresult.nih"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(Steps()->WriteToNIH((dir + "/cell.nih").c_str()), 0);
    WriteZpx(dir + "/stack000.zpx", ZpxLayout());
    if (c.blocker != nullptr) {
      // A directory under the output's name makes opening it for writing fail for any user, root
      // included, which removing write permission would not do.
      ASSERT_EQ(mkdir((dir + "/" + c.blocker).c_str(), 0700), 0);
    }
    const RunResult r = RunProgram(VOXSPLIT_PATH, c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, c.line)) << r.out;
    if (c.lastWritten != nullptr) {
      EXPECT_TRUE(Exists(dir + "/" + c.lastWritten));
    }
    // This file accompanies the last output, so it must be absent in all cases, even when
    // datatoshow.dat itself is what could not be written.
    EXPECT_FALSE(Exists(dir + "/datatoshow.dat.info.txt"));
  }
}

// With true as last argument the program survives hitting the limit and sees a failed write, "File
// too large", which it must report. With false, as used at the end of the last test, the signal
// kills it.
TEST(Voxsplit, FullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  ASSERT_EQ(Steps()->WriteToNIH((dir + "/cell.nih").c_str()), 0);
  // The raw bytes (32000) fit, the volume file (8 bytes a voxel) does not.
  const RunResult r = RunUnderFileSizeLimit(VOXSPLIT_PATH, {"-st:GT", "cell.nih"}, dir, 195, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Save NIH File:segmentationresult.nih\nError: Saving\n"
                              "Could not write segmentationresult.nih: File too large\n"))
      << r.out;
  // Comes after the volume file in the order of saving, so a run that stopped at the error has not
  // created it.
  EXPECT_FALSE(Exists(dir + "/datatoshow.dat"));
}

// Volume files the pipeline cannot work on are refused at load, before
// anything is written.
TEST(Voxsplit, VolumesThePipelineCannotUseAreRefused) {
  // Each line is matched together with the load error and the closing text that follow it, so
  // nothing may be printed between them. The zoom case leaves out the computed spacing and starts
  // its match at the axis.
  const FailureCase cases[] = {
      {"magic neither 1002 nor 1001", {"foreign.nih"}, nullptr,
       "Read NIH file\nwrong magic number\n", nullptr},
      {"voxels that are not finite", {"notfinite.nih"}, nullptr,
       "Reconstruction::Load:Error, 3 of 32000 voxels are not finite (NaN or infinite)\n", nullptr},
      {"spacing beyond a float", {"-st:GT", "huge.nih"}, nullptr,
       "Reconstruction::Load:Error, spaceing 1e+37 of axis y puts positions beyond the range of "
       "a float\n", nullptr},
      // 125 / 8 pixels / zoom 1e-37 in x.
      {"zpx zoom that puts positions beyond a float", {"-lo:ZPX", "stack%03d.zpx"}, nullptr,
       " of axis x puts positions beyond the range of a float\n", nullptr},
      // A negative zoom would mirror the volume, a tiny one never end the run.
      {"negative zpx zoom", {"-lo:ZPX", "mirrored%03d.zpx"}, nullptr,
       "Filename:mirrored000.zpx\nFailed to read spaceing\n", nullptr},
      {"tiny negative zpx zoom", {"-lo:ZPX", "tiny%03d.zpx"}, nullptr,
       "Filename:tiny000.zpx\nFailed to read spaceing\n", nullptr},
      // A z step above 0 gives a negative z spacing: a mirrored volume.
      {"zpx z step above 0", {"-lo:ZPX", "upwards%03d.zpx"}, nullptr,
       "Filename:upwards000.zpx\nFailed to read spaceing\n", nullptr},
      {"largest zpx z step", {"-lo:ZPX", "highest%03d.zpx"}, nullptr,
       "Filename:highest000.zpx\nFailed to read spaceing\n", nullptr},
  };
  // One directory serves all cases because a refused run must add nothing to it; the listing at
  // the end checks that for all of them together.
  const std::string dir = TestDir();
  // 52 bytes is what a volume file holds besides its voxels: 256052 less 8 * 32000.
  WriteWholeFile(dir + "/foreign.nih", std::string(52, '\0'));
  std::unique_ptr<DataCube> cube = Steps();
  // Three bad voxels of three different kinds, which the message has to count as 3.
  cube->data[7] = NAN;
  cube->data[8] = INFINITY;
  cube->data[9] = -INFINITY;
  ASSERT_EQ(cube->WriteToNIH((dir + "/notfinite.nih").c_str()), 0);
  cube = Steps();
  // The spacing itself fits a float, but the 40 voxels along y do not: 39 * 1e37 is 3.9e38, above
  // the float limit of about 3.4e38.
  cube->spaceing[2] = 1e37;
  ASSERT_EQ(cube->WriteToNIH((dir + "/huge.nih").c_str()), 0);
  ZpxLayout zoomed;
  zoomed.zoom = 1e-37f;
  WriteZpx(dir + "/stack000.zpx", zoomed);
  zoomed.zoom = -0.5f;
  WriteZpx(dir + "/mirrored000.zpx", zoomed);
  zoomed.zoom = -1e-29f;
  WriteZpx(dir + "/tiny000.zpx", zoomed);
  // A fresh layout brings back the default zoom, so that the z step alone is the reason for the
  // refusal.
  ZpxLayout stepped;
  stepped.zStep = 1000;
  WriteZpx(dir + "/upwards000.zpx", stepped);
  stepped.zStep = 2147483647;
  WriteZpx(dir + "/highest000.zpx", stepped);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(VOXSPLIT_PATH, c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, c.line + "-----------------\nError: Load\n" + kBye)) << r.out;
  }
  // The inputs plus the two dot files, compared as an exact, ordered list. A loadedcube.dat from
  // any of the runs would show up here.
  EXPECT_EQ(DirectoryEntries(dir),
            (std::vector<std::string>{".stderr", ".stdout", "foreign.nih", "highest000.zpx",
                                      "huge.nih", "mirrored000.zpx", "notfinite.nih",
                                      "stack000.zpx", "tiny000.zpx", "upwards000.zpx"}));
}

// A good result lies in the directory; a second run on another volume fails
// while writing. The files it wrote before the failure are its own, each
// whole; every other file is the earlier one byte for byte; no temporary is
// left after a reported failure.
TEST(Voxsplit, FailedRunReplacesEachFileWhole) {
  const std::string dir = TestDir();
  {
    // Differs from Steps in size and values, so files left by this first run cannot be mistaken
    // for files of the second.
    std::unique_ptr<DataCube> small = NewCube(20, 20, 10);
    for (int i = 0; i < small->NrOfElements(); ++i) small->data[i] = (i % 7) / 6.0f;
    ASSERT_EQ(small->WriteToNIH((dir + "/small.nih").c_str()), 0);
  }
  ASSERT_EQ(Steps()->WriteToNIH((dir + "/steps.nih").c_str()), 0);
  ASSERT_EQ(RunProgram(VOXSPLIT_PATH, {"-st:GT", "small.nih"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  // Two input volumes and five outputs: the segmented volume and two raw files, each with its
  // .info.txt.
  ASSERT_EQ(before.size(), 7u);

  // What a good run on the other volume writes.
  const std::string good = dir + "/good";
  // Created after the snapshot, so it is missing from before and has to be taken out of the later
  // listing. Running in here yields reference files without touching the earlier results.
  ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
  ASSERT_EQ(RunProgram(VOXSPLIT_PATH, {"-st:GT", "../steps.nih"}, good).status, 0);

  // 32000 raw bytes fit under 100 blocks, the 256052 of the volume file not.
  const RunResult r = RunUnderFileSizeLimit(VOXSPLIT_PATH, {"-st:GT", "steps.nih"}, dir, 100, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Save NIH File:segmentationresult.nih\nError: Saving\n"
                              "Could not write segmentationresult.nih: File too large\n"))
      << r.out;
  // Starts from the earlier state and swaps in just the two files that are written before the
  // volume file, the step that fails.
  auto expected = before;
  for (auto& file : expected) {
    if (file.first == "loadedcube.dat" || file.first == "loadedcube.dat.info.txt")
      file.second = ReadWholeFile(good + "/" + file.first);
  }
  // Guards the comparison below: if both volumes gave the same bytes, it could not tell a replaced
  // file from an old one.
  EXPECT_NE(expected, before);
  auto after = DirectoryContents(dir);
  after.erase(std::remove_if(after.begin(), after.end(),
                             [](const std::pair<std::string, std::string>& f) {
                               return f.first == "good";
                             }),
              after.end());
  // Compares names as well as contents, so a leftover temporary file would fail here.
  EXPECT_EQ(after, expected);

  // Killed by the limit: whatever it wrote before is whole, the rest stays.
  const RunResult killed =
      RunUnderFileSizeLimit(VOXSPLIT_PATH, {"-st:GT", "steps.nih"}, dir, 100, false);
  // 128 plus the signal number is the shell's convention for a process ended by a signal.
  EXPECT_EQ(killed.status, 128 + SIGXFSZ);
  // Looks up the expected files by name and does not list the directory, so a temporary left by
  // the killed run is no failure. The expected contents still hold because this run writes the
  // same loadedcube files as the one before.
  for (const auto& file : expected)
    EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
}

}  // namespace
