#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/full_disk.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/zpx_fixture.h"
#include "volume/datacube.h"

namespace {

const std::string kCube = "Create new view cube...done. Size :256*256*1\n";
const std::string kBye = "deleting reconstruction, Free all data\ndone.\n";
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

const char* const kOutputs[] = {"loadedcube.nih", "loadedcube.dat", "loadedcube.dat.info.txt",
                                "filterresult.nih", "datatoshow.dat", "datatoshow.dat.info.txt"};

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
  cube->data[0] = 0.0f;
  cube->data[1] = 1.0f;
  ASSERT_EQ(cube->WriteToNIH(path.c_str()), 0);
}

// The raw bytes and information text this system writes for a volume file.
std::string RawOf(const std::string& nih, const std::string& scratch) {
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
  const std::string longName(100, 'n');
  const LineCase cases[] = {
      {"no argument", {}, 0, kCube + kUsage + kBye},
      {"help with a file name", {"-h", "a.zpx"}, 0, kCube + kHelp + kBye},
      {"option without file name", {"-ts:2"}, 0, kCube + kHelp + kBye},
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
  };
  const std::string dir = TestDir();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(STACKWASH_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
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
    const float v = in->data[i];
    // 40/255 lies between 0.1 and 0.2, 190/255 between 0.7 and 0.8.
    const float expected = v < 0.15f ? 0.0f : (v > 0.75f ? 1.0f : v);
    ASSERT_NEAR(out.data[i], expected, 1e-6) << i;
  }
}

TEST(Stackwash, ZpxSeriesFileZeroIsRead) {
  const std::string dir = TestDir();
  ZpxLayout layout;
  layout.x = 12;
  layout.y = 10;
  layout.slices = 6;
  WriteZpx(dir + "/stack000.zpx", layout);
  const RunResult r = RunProgram(STACKWASH_PATH, {"-ts:1", "stack%03d.zpx"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Process with file:stack%03d.zpx\nSetLoadingOptions\nfiletype:0\n"));
  EXPECT_TRUE(Contains(r.out, "Load ZPX Data\n"));
  DataCube c(3);
  ASSERT_EQ(c.ReadFromNIH((dir + "/filterresult.nih").c_str()), 0);
  EXPECT_EQ(c.size[1], 12);
  EXPECT_EQ(c.size[2], 10);
  EXPECT_EQ(c.size[3], 6);
}

struct FailureCase {
  const char* name;
  const char* blocker;  // a directory standing where this output goes
  std::string line;
  const char* lastWritten;  // the last file the run still wrote
};

TEST(Stackwash, FailedStepsSayWhichAndExitWithOne) {
  const FailureCase cases[] = {
      {"volume file missing", nullptr, "-----------------\nError: Load\n" + kBye, nullptr},
      {"loaded volume file", "loadedcube.nih",
       "Save NIH File:loadedcube.nih\nERROR, while writing loadedcube.nihdeleting reconstruction",
       nullptr},
      {"loaded raw bytes", "loadedcube.dat",
       "Error: Saving loadedcube.dat\nError:datacube:CANTWRITERAW\n", "loadedcube.nih"},
      {"filter result", "filterresult.nih", "Save NIH File:filterresult.nih\nError: Saving\n",
       "loadedcube.dat"},
      {"raw bytes of the result", "datatoshow.dat",
       "Error: Saving datatoshow.dat\nError:datacube:CANTWRITERAW\n", "filterresult.nih"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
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
    EXPECT_FALSE(Exists(dir + "/datatoshow.dat.info.txt"));
  }
}

TEST(Stackwash, FullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  WriteCell(dir + "/cell.nih");
  // The volume files (8 bytes a voxel) do not fit; the output does.
  const RunResult r = RunOnFullDisk(STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, dir, 20000);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "ERROR, while writing loadedcube.nih")) << r.out;
  EXPECT_FALSE(Exists(dir + "/filterresult.nih"));
}

}  // namespace
