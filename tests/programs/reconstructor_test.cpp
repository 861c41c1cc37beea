#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/neuron_query.h"
#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/zpx_fixture.h"
#include "volume/datacube.h"

namespace {

const std::string kCube = "Create new view cube...done. Size :256*256*1\n";
const std::string kBye = "deleting reconstruction, Free all data\ndone.\n";
const std::string kUsage =
    "Usage: reconstructor -bx:value -by:value -bz:value [Options] filename.nih  ,  use -h for "
    "more help\n";
const std::string kHelp =
    "Usage: reconstructor -bx:value -by:value -bz:value [Options] filename.nih \n"
    "-bx:value , Position of cellbody x\n"
    "-by:value , Position of cellbody y\n"
    "-bz:value , Position of cellbody z\n"
    "Options(optional)\n"
    "-------\n"
    "-lo:ZPX    , load zpx in stead of nih\n"
    "-thr:value , strucure detection threshold\n"
    "-lev:value , final reconstruction level, -1 automatic detection(default)\n"
    "\n"
    "Output\n"
    "The output will be written to the files:\n"
    "finaltree.nih : Saved final Plot into\n"
    "DXTestOutputNR.dx : Files readable with opendx to controll reconstrucion\n"
    "dxdatatoshow.dat    : Data with z x Coordinates switched to show in opendx\n"
    "dxdatatoshow.txt    : Information about size and spaceing\n"
    "TestHocfile.hoc   : Hoc file of reconstruction\n";
const char kMissing[] = "Missinig coordinate for body, quit use -h for help\n";
const std::string kLongName = std::string(95, 'n') + ".nih";  // 99 characters

const char* const kOutputFiles[] = {
    "TestHocfile.hoc",
    "DXTestOutput.beforeSkeletonisation.dx",
    "DXTestOutput.afterSkeletonisation.dx",
    "DXTestOutput.datafordx.raw",
    "DXTestOutput.datafordx.raw.info.txt",
    "DXTestOutput.datafordx.raw.general",
    "DXTestOutput.nervecell.tube.dx",
    "neuronasdx.dx",
};

RunResult Reconstructor(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram(RECONSTRUCTOR_PATH, args, dir);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The synthetic neuron: a ball of radius 7 around (48, 48, 16) and three rods
// of radius 1.2 ending at x = 90, x = 6 and y = 90; the rounded ends reach
// one voxel further, to x = 91, x = 5 and y = 91.
const double kTips[3][3] = {{91, 48, 16}, {5, 48, 16}, {48, 91, 16}};

int WriteNeuron(const std::string& path) {
  std::unique_ptr<DataCube> cube = NewCube(96, 96, 32);
  PaintBall(*cube, 48, 48, 16, 7);
  PaintRod(*cube, {48, 48, 16, 90, 48, 16, 1.2});
  PaintRod(*cube, {48, 48, 16, 6, 48, 16, 1.2});
  PaintRod(*cube, {48, 48, 16, 48, 90, 16, 1.2});
  EXPECT_EQ(cube->WriteToNIH(path.c_str()), 0);
  int n = 0;
  for (int i = 0; i < cube->NrOfElements(); ++i) n += cube->data[i] > 0.1f;
  return n;
}

struct Section {
  std::string name;
  int points = 0;
  double first[3] = {0, 0, 0};
  double last[3] = {0, 0, 0};
};

// Loads a hoc file into NEURON and lists every section with its end points.
std::vector<Section> LoadIntoNeuron(const std::string& dir, const std::string& hoc,
                                    std::string* errors) {
  const std::string query =
      "\nforall { print \"SECTION \", secname(), \" \", n3d(), \" \", x3d(0), \" \", y3d(0), "
      "\" \", z3d(0), \" \", x3d(n3d()-1), \" \", y3d(n3d()-1), \" \", z3d(n3d()-1) }\n"
      "print \"LENGTH \", minLengthOfDendriteInqm, \" \", minDistanceFromBodyCompartmen\n";
  std::vector<Section> sections;
  QueryNeuron(ReadWholeFile(hoc), query, dir, errors,
              [&](const std::string& tag, std::istringstream& words) {
                if (tag == "LENGTH") {
                  double a = 0, b = 0;
                  words >> a >> b;
                  EXPECT_EQ(a, 5.0);
                  EXPECT_EQ(b, 30.0);
                }
                if (tag != "SECTION") return;
                Section s;
                words >> s.name >> s.points >> s.first[0] >> s.first[1] >> s.first[2] >>
                    s.last[0] >> s.last[1] >> s.last[2];
                sections.push_back(s);
              });
  return sections;
}

// "items N" of the line that opens an OpenDX object.
int ItemsOf(const std::string& text, const std::string& object) {
  const size_t at = text.find(object);
  if (at == std::string::npos) return -1;
  const size_t items = text.find("items ", at);
  return std::atoi(text.c_str() + items + 6);
}

int CountLines(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find('\n', text.find(from)) + 1;
  const size_t b = text.find(to, a);
  int n = 0;
  for (size_t i = a; i < b; ++i) n += text[i] == '\n';
  return n;
}

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(Reconstructor, CommandLinesPrintTheirLinesAndStatus) {
  const LineCase cases[] = {
      {"no argument", {}, 0, kCube + kUsage + kBye},
      {"option without file name", {"-bx:1"}, 1,
       kCube + kUsage + "Error Inputfile not set use -h for help.\n" + kBye},
      {"help after a coordinate", {"-bx:1", "-h", "cell.nih"}, 0, kCube + "bx=1\n" + kHelp + kBye},
      {"two coordinates", {"-bx:10", "-by:20", "cell.nih"}, 1,
       kCube + "bx=10\nby=20\n" + kMissing + kBye},
      {"level is no coordinate", {"-bx:10", "-by:20", "-lev:3", "cell.nih"}, 1,
       kCube + "bx=10\nby=20\nlevel=3\n" + kMissing + kBye},
      {"a coordinate twice counts once", {"-bx:10", "-bx:11", "-by:20", "cell.nih"}, 1,
       kCube + "bx=10\nbx=11\nby=20\n" + kMissing + kBye},
      {"empty value skipped", {"-bx:", "-by:2", "-bz:3", "cell.nih"}, 1,
       kCube + "by=2\nbz=3\n" + kMissing + kBye},
      {"coordinate that is no number", {"-bx:abc", "-by:2", "-bz:3", "cell.nih"}, 1,
       kCube + "Error Value of -bx is no number use -h for help.\n" + kBye},
      {"coordinate beyond int", {"-bx:1", "-by:99999999999", "-bz:3", "cell.nih"}, 1,
       kCube + "bx=1\nError Value of -by is no number use -h for help.\n" + kBye},
      {"level that is no number", {"-lev:x", "cell.nih"}, 1,
       kCube + "Error Value of -lev is no number use -h for help.\n" + kBye},
      {"threshold that is no number", {"-thr:.", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      {"threshold echoed as a double", {"-thr:0.1", "-h", "a"}, 0,
       kCube + "threshold=0.1\n" + kHelp + kBye},
      {"threshold below a float's range", {"-thr:1e-50", "-h", "a"}, 0,
       kCube + "threshold=0\n" + kHelp + kBye},
      {"threshold beyond a float's range", {"-thr:1e50", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      {"zpx only by its exact name", {"-lo:zpx", "-lo:ZPX", "-q:1", "-h", "a"}, 0,
       kCube + "FileType=ZPX\n" + kHelp + kBye},
      {"coordinate with trailing letters", {"-bx:12abc", "-by:2", "-bz:3", "cell.nih"}, 1,
       kCube + "Error Value of -bx is no number use -h for help.\n" + kBye},
      {"fractional coordinate", {"-bx:1", "-by:1.5", "-bz:3", "cell.nih"}, 1,
       kCube + "bx=1\nError Value of -by is no number use -h for help.\n" + kBye},
      {"level with trailing letters", {"-lev:3x", "cell.nih"}, 1,
       kCube + "Error Value of -lev is no number use -h for help.\n" + kBye},
      {"blanks around numbers", {"-bx: 12 ", "-thr: 0.5", "-h", "a"}, 0,
       kCube + "bx=12\nthreshold=0.5\n" + kHelp + kBye},
      {"infinite threshold", {"-thr:inf", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      {"negative infinite threshold", {"-thr:-infinity", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      {"NaN threshold", {"-thr:nan", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      {"threshold with trailing letters", {"-thr:0.5e", "cell.nih"}, 1,
       kCube + "Error Value of -thr is no number use -h for help.\n" + kBye},
      // A 99-character prefix of it names a volume file that lies there.
      {"file name beyond the loading options", {"-bx:1", "-by:2", "-bz:3", kLongName + "x"}, 1,
       kCube + "bx=1\nby=2\nbz=3\nError Filename " + kLongName +
           "x is too long (up to 99 characters) use -h for help.\n" + kBye},
      {"file name cut by the parser", {"-bx:1", "-by:2", "-bz:3", std::string(300, 'f')}, 1,
       kCube + "Error Filename " + std::string(254, 'f') +
           "... is too long (up to 254 characters) use -h for help.\n" + kBye},
      {"value cut by the parser", {"-thr:0." + std::string(100, '1'), "cell.nih"}, 1,
       kCube +
           "Error Option -thr... is too long (names up to 14, values up to 95 characters) use -h "
           "for help.\n" +
           kBye},
  };
  const std::string dir = TestDir();
  WriteNeuron(dir + "/" + kLongName);
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Reconstructor(c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // None of them got as far as a model.
  for (const char* file : kOutputFiles) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(Exists(dir + "/" + file));
  }
}

TEST(Reconstructor, SyntheticNeuronBecomesAHocModelAndOpenDxFiles) {
  const std::string dir = TestDir();
  const int voxels = WriteNeuron(dir + "/cell.nih");
  const RunResult r = Reconstructor({"-bx:48", "-by:48", "-bz:16", "cell.nih"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "bx=48\nby=48\nbz=16\nProcess with file:cell.nih\n"
                              "SetLoadingOptions\nfiletype:2\n"));
  EXPECT_TRUE(Contains(r.out, "Created: " + std::to_string(voxels) + " compartments\n"));
  EXPECT_TRUE(Contains(r.out, "Finally detected 3 dendrite terminations\n"));
  EXPECT_TRUE(Contains(r.out, "Start reconstruction: \n"));
  // The driver goes last, freeing what the run made.
  const std::string tail = "deleting reconstruction, Free all data\ndelete origin\n"
                           "delete multiCompartmentList\ndelete compartmentsPlot\n"
                           "delete reconstructionPlot\ndelete nervecellPlot\ndone.\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

  for (const char* file : kOutputFiles) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(Exists(dir + "/" + file));
  }

  // OpenDX: the item counts agree with the data that follow them.
  const std::string neuron = ReadWholeFile(dir + "/neuronasdx.dx");
  EXPECT_EQ(neuron, ReadWholeFile(dir + "/DXTestOutput.nervecell.tube.dx"));
  const int points = ItemsOf(neuron, "object 1 ");
  EXPECT_GT(points, 80);  // three rods of about 42 voxels and the body
  EXPECT_EQ(ItemsOf(neuron, "object 2 "), points);
  EXPECT_EQ(ItemsOf(neuron, "object 3 "), points - 1);
  EXPECT_EQ(CountLines(neuron, "object 1 ", "attribute"), points);
  EXPECT_EQ(CountLines(neuron, "object 2 ", "attribute"), points);
  EXPECT_EQ(CountLines(neuron, "object 3 ", "attribute"), points - 1);
  const std::string before = ReadWholeFile(dir + "/DXTestOutput.beforeSkeletonisation.dx");
  EXPECT_EQ(ItemsOf(before, "position list"), 8 * voxels);
  const int after = ItemsOf(ReadWholeFile(dir + "/DXTestOutput.afterSkeletonisation.dx"),
                            "position list");
  EXPECT_GT(after, 0);
  EXPECT_LT(after, 8 * voxels);

  // NEURON: a cell body and, per rod, a long dendrite from the body and a
  // short end section whose far end is the rod's tip.
  std::string errors;
  const std::vector<Section> sections = LoadIntoNeuron(dir, dir + "/TestHocfile.hoc", &errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(sections.size(), 7u);
  EXPECT_EQ(sections[0].name, "Cellbody");
  EXPECT_EQ(sections[0].points, 2);
  int fromBody = 0;
  for (const Section& s : sections) {
    if (s.name == "Cellbody") continue;
    EXPECT_EQ(s.name.compare(0, 8, "Dendrite"), 0);
    if (std::fabs(s.first[0] - 48.5) < 1.01 && std::fabs(s.first[1] - 48.5) < 1.01) ++fromBody;
  }
  EXPECT_EQ(fromBody, 3);
  for (const double* tip : kTips) {
    SCOPED_TRACE(tip[0] + tip[1]);
    int ending = 0;
    for (const Section& s : sections) {
      if (std::fabs(s.last[0] - (tip[0] + 0.5)) < 0.01 &&
          std::fabs(s.last[1] - (tip[1] + 0.5)) < 0.01 &&
          std::fabs(s.last[2] - (tip[2] + 0.5)) < 0.01)
        ++ending;
    }
    EXPECT_EQ(ending, 1);
  }

  // The real OpenDX reads both kinds of file.
  WriteWholeFile(dir + "/import.net",
                 "a = Import(\"neuronasdx.dx\");\nPrint(a, \"r\");\n"
                 "b = Import(\"DXTestOutput.beforeSkeletonisation.dx\");\nPrint(b, \"r\");\n");
  const RunResult dx = RunProgram(
      "/usr/bin/dx", {"-processors", "1", "-memory", "64", "-script", "import.net"}, dir);
  EXPECT_EQ(dx.status, 0);
  EXPECT_TRUE(Contains(dx.out, std::to_string(points) + " items, float, real, scalar"));
  EXPECT_TRUE(Contains(dx.out, std::to_string(points - 1) + " items, integer, real, 2-vector"));
  EXPECT_TRUE(Contains(dx.out, std::to_string(8 * voxels) + " items, float, real, 3-vector"));
  EXPECT_FALSE(Contains(dx.out + dx.err, "ERROR"));
}

TEST(Reconstructor, DataFileNameCannotEndTheHocComment) {
  const std::string dir = TestDir();
  ASSERT_EQ(mkdir((dir + "/a*").c_str(), 0700), 0);
  WriteNeuron(dir + "/a*/cell.nih");
  const RunResult r = Reconstructor({"-bx:48", "-by:48", "-bz:16", "a*/cell.nih"}, dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.out, "Process with file:a*/cell.nih\n"));
  const std::string hoc = ReadWholeFile(dir + "/TestHocfile.hoc");
  EXPECT_TRUE(Contains(hoc, "/* This file is based on data file:a* /cell.nih */\n"));
  std::string errors;
  EXPECT_EQ(LoadIntoNeuron(dir, dir + "/TestHocfile.hoc", &errors).size(), 7u);
  EXPECT_EQ(errors, "");
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* blocker;  // a directory standing where an output file goes
  std::vector<std::string> lines;
  bool modelWritten;
};

TEST(Reconstructor, FailedRunsSayWhyExitWithOneAndLeaveNoModel) {
  const FailureCase cases[] = {
      {"cell body outside the structure",
       {"-bx:2", "-by:2", "-bz:2", "cell.nih"},
       nullptr,
       {"Error durring reconstruction, error message:\n"
        "Reconstruction: POSITION OF CELLBODY NOT VALID\nQuit\n"},
       false},
      {"missing volume file",
       {"-bx:48", "-by:48", "-bz:16", "missing.nih"},
       nullptr,
       {"-----------------\nError: Load\nCould not read missing.nih: No such file or directory\n" +
        kBye},
       false},
      {"missing volume file with % in its name",
       {"-bx:48", "-by:48", "-bz:16", "c%sell%n.nih"},
       nullptr,
       {"Process with file:c%sell%n.nih\n", "FileName:c%sell%n.nih\n",
        "-----------------\nError: Load\nCould not read c%sell%n.nih: No such file or directory\n" +
            kBye},
       false},
      {"volume file a directory",
       {"-bx:48", "-by:48", "-bz:16", "sub"},
       "sub",
       {"Read NIH file\nwrong magic number\n",
        "-----------------\nError: Load\nCould not read sub: Is a directory\n" + kBye},
       false},
      {"damaged volume file",
       {"-bx:48", "-by:48", "-bz:16", "damaged.nih"},
       nullptr,
       {"-----------------\nError: Load\n" + kBye},
       false},
      {"zpx series not there",
       {"-bx:10", "-by:20", "-bz:30", "-lo:ZPX", "series.%03d.zpx"},
       nullptr,
       {"FileType=ZPX\n", "Process with file:series.%03d.zpx\n", "filetype:0\n",
        "Error: Load\nCould not read series.000.zpx: No such file or directory\n"},
       false},
      {"hoc file cannot be written",
       {"-bx:48", "-by:48", "-bz:16", "cell.nih"},
       "TestHocfile.hoc",
       {"Could not write file:TestHocfile.hoc\n",
        "Error durring reconstruction\nQuit\nCould not write TestHocfile.hoc: Is a directory\n"},
       false},
      // The model files of the run wait for its end: none of them stays.
      {"OpenDX neuron file cannot be written",
       {"-bx:48", "-by:48", "-bz:16", "cell.nih"},
       "neuronasdx.dx",
       {"could not write neuron as dx\nCould not write neuronasdx.dx: Is a directory\n"},
       false},
      // One -inf on the background would scale the whole volume into structure.
      {"voxel that is not finite",
       {"-bx:48", "-by:48", "-bz:16", "notfinite.nih"},
       nullptr,
       {"Reconstruction::Load:Error, 1 of 294912 voxels are not finite (NaN or infinite)\n"
        "-----------------\nError: Load\n"},
       false},
      {"spacing beyond a float",
       {"-bx:48", "-by:48", "-bz:16", "huge.nih"},
       nullptr,
       {"Reconstruction::Load:Error, spaceing 1e+37 of axis x puts positions beyond the range of "
        "a float\n-----------------\nError: Load\n"},
       false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteNeuron(dir + "/cell.nih");
    WriteWholeFile(dir + "/damaged.nih", ReadWholeFile(dir + "/cell.nih").substr(0, 4000));
    {
      DataCube cube(3);
      testing::internal::CaptureStdout();
      ASSERT_EQ(cube.ReadFromNIH((dir + "/cell.nih").c_str()), 0);
      testing::internal::GetCapturedStdout();
      cube.data[0] = -INFINITY;
      ASSERT_EQ(cube.WriteToNIH((dir + "/notfinite.nih").c_str()), 0);
      cube.data[0] = 0.0f;
      cube.spaceing[1] = 1e37;
      ASSERT_EQ(cube.WriteToNIH((dir + "/huge.nih").c_str()), 0);
    }
    if (c.blocker != nullptr) {
      ASSERT_EQ(mkdir((dir + "/" + c.blocker).c_str(), 0700), 0);
    }
    const RunResult r = Reconstructor(c.args, dir);
    EXPECT_EQ(r.status, 1);
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Contains(r.out, line)) << line;
    }
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "done.\n");
    if (c.blocker == nullptr || std::string(c.blocker) != "TestHocfile.hoc") {
      EXPECT_EQ(Exists(dir + "/TestHocfile.hoc"), c.modelWritten);
    }
    if (c.blocker == nullptr) {
      EXPECT_FALSE(Exists(dir + "/neuronasdx.dx"));
    }
  }
}

// A zpx series whose first file gives no usable spacing: refused as it is
// read, naming the file, with nothing written.
void ExpectSpacingRefused(const RunResult& r, const std::string& dir) {
  EXPECT_TRUE(Contains(r.out, "Read File:stack000.zpx\nFilename:stack000.zpx\n"
                              "Failed to read spaceing\n-----------------\nError: Load\n" +
                                  kBye))
      << r.out;
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{".stderr", ".stdout", "stack000.zpx"}));
}

// A negative zoom would give a mirrored model with negative diameters, a tiny
// negative one a run that never ends: the series is refused as it is read,
// before anything is written.
TEST(Reconstructor, ZpxSeriesWhoseZoomIsNoPositiveNumberIsRefused) {
  const float kZooms[] = {-0.5f, -1e-29f};
  for (const float& zoom : kZooms) {
    SCOPED_TRACE(zoom);
    const std::string dir = TestDir() + "/" + std::to_string(&zoom - kZooms);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ZpxLayout layout;
    layout.x = layout.y = 16;
    layout.slices = 8;
    layout.zoom = zoom;
    WriteZpx(dir + "/stack000.zpx", layout);
    const RunResult r =
        Reconstructor({"-bx:8", "-by:8", "-bz:4", "-lo:ZPX", "stack%03d.zpx"}, dir);
    EXPECT_EQ(r.status, 1);
    ExpectSpacingRefused(r, dir);
  }
}

// A good model lies in the directory; a second run on another volume fails
// while writing. Every file of the earlier model stays byte for byte and,
// after a reported failure, no temporary is left.
TEST(Reconstructor, FailedRunKeepsTheEarlierModel) {
  const std::string dir = TestDir();
  WriteNeuron(dir + "/cell.nih");
  {
    std::unique_ptr<DataCube> cube = NewCube(96, 96, 32);
    PaintBall(*cube, 40, 40, 16, 8);
    PaintRod(*cube, {40, 40, 16, 90, 40, 16, 1.5});
    PaintRod(*cube, {40, 40, 16, 40, 90, 16, 1.5});
    ASSERT_EQ(cube->WriteToNIH((dir + "/other.nih").c_str()), 0);
  }
  ASSERT_EQ(Reconstructor({"-bx:48", "-by:48", "-bz:16", "cell.nih"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  ASSERT_EQ(before.size(), 2u + sizeof(kOutputFiles) / sizeof(kOutputFiles[0]));
  const std::vector<std::string> other = {"-bx:40", "-by:40", "-bz:16", "other.nih"};

  // The first OpenDX file is already larger than the limit.
  const RunResult limited = RunUnderFileSizeLimit(RECONSTRUCTOR_PATH, other, dir, 40, true);
  EXPECT_EQ(limited.status, 1);
  EXPECT_TRUE(Contains(limited.out, "Could not write file:DXTestOutput.beforeSkeletonisation.dx\n"))
      << limited.out;
  EXPECT_TRUE(Contains(limited.out, ": File too large\ndeleting reconstruction")) << limited.out;
  EXPECT_EQ(DirectoryContents(dir), before);

  const RunResult killed = RunUnderFileSizeLimit(RECONSTRUCTOR_PATH, other, dir, 40, false);
  EXPECT_EQ(killed.status, 128 + SIGXFSZ);
  for (const auto& file : before) EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
  for (const std::string& name : DirectoryEntries(dir))
    if (name[0] == '.' && name != ".stdout" && name != ".stderr") std::remove((dir + "/" + name).c_str());

  // The last file fails after all others were written: they wait unrenamed
  // and go with the run.
  ASSERT_EQ(std::remove((dir + "/neuronasdx.dx").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", (dir + "/neuronasdx.dx").c_str()), 0);
  const RunResult full = Reconstructor(other, dir);
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(Contains(full.out, "could not write neuron as dx\n")) << full.out;
  for (const auto& file : before) {
    if (file.first != "neuronasdx.dx") {
      EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
    }
  }
  EXPECT_EQ(DirectoryEntries(dir).size(), before.size() + 2);  // and .stdout, .stderr
  struct stat link;
  ASSERT_EQ(lstat((dir + "/neuronasdx.dx").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));

  // A run that succeeds replaces the whole model.
  ASSERT_EQ(std::remove((dir + "/neuronasdx.dx").c_str()), 0);
  ASSERT_EQ(Reconstructor(other, dir).status, 0);
  EXPECT_NE(ReadWholeFile(dir + "/TestHocfile.hoc"), before[0].second);
  EXPECT_TRUE(Contains(ReadWholeFile(dir + "/TestHocfile.hoc"), "data file:other.nih */"));
}

struct TipCase {
  const char* name;
  double tip[3];        // voxel at the far end of the dendrite
  double pathLength;    // at least this far from the body along the tree
};

// Path length from the cell body to the far end of every section, as NEURON
// measures it along the tree, with the section's end point.
struct FarEnd {
  double distance = 0;
  double end[3] = {0, 0, 0};
};

std::vector<FarEnd> FarEnds(const std::string& dir, std::string* errors) {
  const std::string query =
      "\nCellbody distance(0, 0.5)\n"
      "forall { print \"END \", distance(1), \" \", x3d(n3d()-1), \" \", y3d(n3d()-1), \" \", "
      "z3d(n3d()-1) }\n";
  std::vector<FarEnd> ends;
  QueryNeuron(ReadWholeFile(dir + "/TestHocfile.hoc"), query, dir, errors,
              [&](const std::string& tag, std::istringstream& words) {
                if (tag != "END") return;
                FarEnd e;
                words >> e.distance >> e.end[0] >> e.end[1] >> e.end[2];
                ends.push_back(e);
              });
  return ends;
}

// A dendrite is never dropped for its length: a straight one of 5000 voxels
// and a spiral whose path runs more than 4000 voxels reach NEURON whole.
TEST(Reconstructor, LongDendritesStayInTheModel) {
  const std::string dir = TestDir();
  const TipCase kCases[] = {
      {"straight dendrite of 5000 voxels", {5007, 8, 8}, 4990},
      {"connected spiral", {78, 78, 8}, 4000},
  };
  for (const TipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool straight = &c == &kCases[0];
    std::unique_ptr<DataCube> cube = straight ? NewCube(5020, 17, 17) : NewCube(160, 160, 17);
    PaintBall(*cube, 8, 8, 8, straight ? 5 : 3);
    // A tube of 3 x 3 voxels along the path.
    auto tube = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          for (int z = 7; z <= 9; ++z) (*cube)(x + dx, y + dy, z) = 1.0f;
    };
    int x = 8, y = 8, steps = 0;
    if (straight) {
      for (; x < 5007; ++x, ++steps) tube(x + 1, y);
    } else {
      // A square spiral inwards; its turns lie two voxels apart.
      std::vector<int> legs = {145, 145};
      for (int leg = 140; leg > 6; leg -= 5) legs.insert(legs.end(), {leg, leg});
      const int dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      for (size_t d = 0; d < legs.size(); ++d)
        for (int i = 0; i < legs[d]; ++i, ++steps) {
          x += dirs[d % 4][0];
          y += dirs[d % 4][1];
          tube(x, y);
        }
    }
    ASSERT_EQ(x, static_cast<int>(c.tip[0]));
    ASSERT_EQ(y, static_cast<int>(c.tip[1]));
    ASSERT_GT(steps, 4000);
    ASSERT_EQ(cube->WriteToNIH((dir + "/long.nih").c_str()), 0);

    const RunResult r = Reconstructor({"-bx:8", "-by:8", "-bz:8", "long.nih"}, dir);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    std::string errors;
    const std::vector<FarEnd> ends = FarEnds(dir, &errors);
    EXPECT_EQ(errors, "");
    double farthest = 0;
    bool tipReached = false;
    for (const FarEnd& e : ends) {
      farthest = std::max(farthest, e.distance);
      if (std::fabs(e.end[0] - c.tip[0]) <= 2 && std::fabs(e.end[1] - c.tip[1]) <= 2 &&
          std::fabs(e.end[2] - c.tip[2]) <= 2)
        tipReached = true;
    }
    EXPECT_TRUE(tipReached);
    EXPECT_GT(farthest, c.pathLength);
  }
}

// Every termination lies closer to the body than the minimum distance: the
// model of the body alone is kept, and the run says why it has no dendrite.
TEST(Reconstructor, AllPrunedRunSaysNoDendriteWasKept) {
  const std::string dir = TestDir();
  std::unique_ptr<DataCube> cube = NewCube(40, 20, 20);
  PaintBall(*cube, 10, 10, 10, 4);
  PaintRod(*cube, {10, 10, 10, 30, 10, 10, 1.2});
  ASSERT_EQ(cube->WriteToNIH((dir + "/short.nih").c_str()), 0);
  const RunResult r = Reconstructor({"-bx:10", "-by:10", "-bz:10", "short.nih"}, dir);
  EXPECT_EQ(r.status, 0);
  const size_t at = r.out.find("No dendrite was kept: all ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  EXPECT_TRUE(Contains(line, "closer than minDistanceFromBody (30) to the cell body")) << line;
  EXPECT_TRUE(Contains(line, "the model holds the cell body alone")) << line;
  std::string errors;
  EXPECT_EQ(FarEnds(dir, &errors).size(), 1u);
  EXPECT_EQ(errors, "");
  // A kept dendrite gives no such line.
  WriteNeuron(dir + "/cell.nih");
  EXPECT_FALSE(Contains(Reconstructor({"-bx:48", "-by:48", "-bz:16", "cell.nih"}, dir).out,
                        "No dendrite was kept"));
}

// The line that says how much of the structure the cell body's piece holds
// counts the compartments reached from the body, not every compartment.
TEST(Reconstructor, JoinedLineCountsThePieceThatHoldsTheCellBody) {
  struct JoinedCase {
    const char* name;
    std::vector<Rod> apart;  // fibres two voxels or more from the body's piece
    const char* joined;      // the line's share
    bool notJoinedSaid;      // the model of the body alone blames the pieces apart
  };
  const JoinedCase cases[] = {
      {"one piece", {}, "100.0", false},
      {"a long fibre apart", {{22, 4, 10, 78, 24, 10, 1.5}}, nullptr, true},
      {"two fibres apart",
       {{22, 4, 10, 78, 4, 10, 1.2}, {10, 24, 4, 78, 24, 16, 1.5}},
       nullptr,
       true},
      {"a short fibre apart", {{22, 4, 10, 40, 4, 10, 1.2}}, nullptr, true},
      {"a speck apart", {{30, 30, 10, 31, 30, 10, 1}}, nullptr, false},
  };
  const std::string dir = TestDir();
  for (const JoinedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A body with a stub, all closer to it than the distance limit.
    std::unique_ptr<DataCube> cube = NewCube(80, 30, 20);
    PaintBall(*cube, 10, 10, 10, 4);
    PaintRod(*cube, {10, 10, 10, 18, 10, 10, 1.2});
    auto structure = [&cube]() {
      size_t voxels = 0;
      for (int i = 0; i < cube->NrOfElements(); ++i) voxels += cube->data[i] > 0.1f;
      return voxels;
    };
    const size_t body = structure();
    for (const Rod& rod : c.apart) PaintRod(*cube, rod);
    const size_t all = structure();
    ASSERT_EQ(cube->WriteToNIH((dir + "/pieces.nih").c_str()), 0);

    const RunResult r = Reconstructor({"-bx:10", "-by:10", "-bz:10", "pieces.nih"}, dir);
    EXPECT_EQ(r.status, 0);
    char share[32];
    std::snprintf(share, sizeof(share), "%.1f", 100.0 * body / all);
    if (c.joined != nullptr) {
      EXPECT_STREQ(share, c.joined);
    }
    const std::string line = "Joined to the cell body: " + std::to_string(body) + " of " +
                             std::to_string(all) + " compartments (" + share + " %)\n";
    EXPECT_TRUE(Contains(r.out, "Created: " + std::to_string(all) + " compartments\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, line)) << line << r.out;
    EXPECT_EQ(Contains(r.out, std::string("No dendrite was kept: only ") + share +
                                  " % of the structure is joined to the cell body, the fibres "
                                  "are not joined to it at this threshold (all "),
              c.notJoinedSaid)
        << r.out;
    // Either way the run says it kept no dendrite.
    EXPECT_TRUE(Contains(r.out, "No dendrite was kept: ")) << r.out;
  }
}

// A zpx file of 16 x 16 x 8 pixels holding a ball around (8, 8, 4) with a rod
// along x, with the given z step.
void WriteZpxNeuron(const std::string& path, int32_t zStep) {
  ZpxLayout layout;
  layout.x = layout.y = 16;
  layout.slices = 8;
  layout.zStep = zStep;
  layout.pixelBytes = 0;
  WriteZpx(path, layout);
  std::string pixels;
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 4) * (z - 4);
        pixels += static_cast<char>(d < 9 || (y == 8 && z == 4 && x >= 8) ? 250 : 0);
      }
  std::ofstream(path, std::ios::binary | std::ios::app) << pixels;
}

// The z spacing is minus the z step / 1000: a step above 0 would mirror the
// model in z (the largest one would put it millions of units below the
// stack), so the series is refused as it is read, before anything is
// written. A step of 0 is the spacing 0 a volume file may hold: a flat model.
TEST(Reconstructor, ZpxSeriesWhoseZStepIsAboveZeroIsRefused) {
  struct Case {
    const char* name;
    int32_t zStep;
    int status;
  };
  const Case kCases[] = {
      {"negative step", -500, 0},
      {"step 0", 0, 0},
      {"step 1", 1, 1},
      {"step 1000", 1000, 1},
      {"largest step", 2147483647, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir() + "/step" + std::to_string(&c - kCases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteZpxNeuron(dir + "/stack000.zpx", c.zStep);
    const RunResult r =
        Reconstructor({"-bx:8", "-by:8", "-bz:4", "-lo:ZPX", "stack%03d.zpx"}, dir);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      ExpectSpacingRefused(r, dir);
      continue;
    }
    // Every point lies at or above the stack's first slice; a flat model
    // lies at z = 0, not -0.
    const std::string hoc = ReadWholeFile(dir + "/TestHocfile.hoc");
    EXPECT_FALSE(Contains(hoc, ", -")) << hoc;
    std::string errors;
    const std::vector<Section> sections = LoadIntoNeuron(dir, dir + "/TestHocfile.hoc", &errors);
    EXPECT_EQ(errors, "");
    ASSERT_FALSE(sections.empty());
    for (const Section& s : sections) {
      SCOPED_TRACE(s.name);
      EXPECT_GT(s.points, 0);
      if (c.zStep == 0) {
        EXPECT_EQ(s.first[2], 0.0);
        EXPECT_EQ(s.last[2], 0.0);
      } else {
        EXPECT_GT(s.first[2], 0.0);
        EXPECT_GT(s.last[2], 0.0);
      }
    }
  }
}

// The hoc file is written, then found short of room: the model is lost, so
// the run ends with 1 and says why, and none of the other model files stays.
TEST(Reconstructor, HocFileOnAFullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  WriteNeuron(dir + "/cell.nih");
  ASSERT_EQ(symlink("/dev/full", (dir + "/TestHocfile.hoc").c_str()), 0);
  const RunResult r = Reconstructor({"-bx:48", "-by:48", "-bz:16", "cell.nih"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Could not write file:TestHocfile.hoc\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Error durring reconstruction\nQuit\n"
                              "Could not write TestHocfile.hoc: No space left on device\n"
                              "deleting reconstruction"))
      << r.out;
  EXPECT_EQ(DirectoryEntries(dir),
            (std::vector<std::string>{".stderr", ".stdout", "TestHocfile.hoc", "cell.nih"}));
}

}  // namespace
