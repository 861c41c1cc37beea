/*
 * Runs the batch script printed in the README as a user would, so a change to the documented text
 * or to the programs it calls shows up here. Cubes are painted in memory, saved as TIFF stacks and
 * listed in stacks.txt; RunRoad then lays out a directory, starts bash on the script and hands
 * back the output with the directory. The tests read the printed lines and look under runs/NAME
 * for what each stack left behind. They cover stacks that succeed, stacks the threshold sweep has
 * to filter first, named failures among good lines, and wrong arguments.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "volume/datacube.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The batch script exactly as README.md's "Many stacks at once" gives it.
std::string ReadmeRoadScript() {
  const std::string readme = ReadWholeFile(std::string(MORPHCORE_SOURCE_DIR) + "/README.md");
  // The opening fence is matched together with the first two script lines, so another shell block
  // in the README cannot be taken by mistake. If those lines are reworded the result is empty, and
  // the tests that go through RunRoad stop at their first assertion.
  const size_t at = readme.find("```sh\n#!/usr/bin/env bash\n# road.sh LIST");
  if (at == std::string::npos) return "";
  const size_t from = readme.find('\n', at) + 1;
  // The + 1 keeps the newline before the closing fence, so the script's last line is properly
  // ended.
  return readme.substr(from, readme.find("\n```", from) + 1 - from);
}

// The cube as an 8-bit TIFF stack, one page per slice, top row first: the
// first row of a page is y = height - 1, as cubepack puts it back.
bool WriteStack(const std::string& path, const DataCube& c) {
  const int sx = c.size[1], sy = c.size[2], sz = c.size[3];
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  std::vector<unsigned char> row(sx);
  bool ok = true;
  for (int z = 0; z < sz; ++z) {
    // The fields belong to one page, and TIFFWriteDirectory starts the next page without them, so
    // they are set again inside the slice loop.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, sx);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, sy);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, sy);
    for (int r = 0; r < sy; ++r) {
      // With 96 rows, row 0 takes y = 95 and row 95 takes y = 0. A voxel of 1.0 becomes brightness
      // 200; nothing clamps here, so values must stay from 0 to below 1.28 to fit a byte.
      for (int x = 0; x < sx; ++x)
        row[x] = static_cast<unsigned char>(200 * c.GetData(x, sy - 1 - r, z));
      // Once a write fails, ok stays false and the later writes are skipped, but the loops still
      // finish and the file is closed.
      ok = ok && TIFFWriteScanline(tif, row.data(), r, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// A cell body of radius 6 around (48, 48, 8) with three fibres 44 voxels
// long, or the body alone.
std::unique_ptr<DataCube> Neuron(bool fibres) {
  std::unique_ptr<DataCube> cube = NewCube(96, 96, 16);
  PaintBall(*cube, 48, 48, 8, 6);
  if (fibres) {
    // The rods start at the centre of the body, so fibres and body form one connected piece. The
    // sweep test for cellB depends on that.
    PaintRod(*cube, {48, 48, 8, 92, 48, 8, 1.2});
    PaintRod(*cube, {48, 48, 8, 4, 48, 8, 1.2});
    PaintRod(*cube, {48, 48, 8, 48, 92, 8, 1.2});
  }
  return cube;
}

// The directory is kept beside the result because the tests inspect the files under runs/ after
// the script has ended.
struct Road {
  std::string dir;
  RunResult run;
};

// Runs the README's script in a new directory on stacks/NAME.tif for each
// of `stacks`, with the list `list`, the programs first on PATH.
Road RunRoad(const std::string& sub, const std::vector<std::pair<std::string, const DataCube*>>& stacks,
             const std::string& list) {
  Road r;
  r.dir = TestDir() + "/" + sub;
  mkdir(r.dir.c_str(), 0700);
  mkdir((r.dir + "/stacks").c_str(), 0700);
  WriteWholeFile(r.dir + "/road.sh", ReadmeRoadScript());
  WriteWholeFile(r.dir + "/stacks.txt", list);
  for (const auto& s : stacks) {
    // A null cube asks for a damaged stack: the file exists, so the script gets past its check for
    // a missing stack and fails when converting it.
    if (s.second == nullptr)
      WriteWholeFile(r.dir + "/stacks/" + s.first + ".tif", "II*\0 not a TIFF");
    else
      EXPECT_TRUE(WriteStack(r.dir + "/stacks/" + s.first + ".tif", *s.second));
  }
  // The directory is taken from cubepack's path, so the other programs the script calls must be
  // built beside it. Putting it first on PATH makes them win over installed copies.
  std::string programs = CUBEPACK_PATH;
  programs = programs.substr(0, programs.rfind('/'));
  const char* path = std::getenv("PATH");
  r.run = RunProgram("/usr/bin/env",
                     {"PATH=" + programs + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                      "bash", "road.sh", "stacks.txt", "3"},
                     r.dir);
  return r;
}

TEST(RoadScript, GoodStacksGiveTheirCountsAndTheSweepChoosesAThreshold) {
  ASSERT_NE(ReadmeRoadScript(), "");
  const std::unique_ptr<DataCube> cell = Neuron(true);
  // The list also tests the reader: a comment line, a blank line, a line without the last field
  // (cellB, which starts the sweep) and one ending in a carriage return, which must not end up in
  // the voxsplit options.
  const Road r = RunRoad("good", {{"cellA", cell.get()}, {"cellB", cell.get()}, {"crlf", cell.get()}},
                         "# name, body, stackwash, voxsplit\n"
                         "cellA 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
                         "\n"
                         "cellB 48 48 8 \"-ts:1\"\n"
                         "crlf 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\r\n");
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.err, "");
  for (const char* name : {"cellA", "cellB", "crlf"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Contains(r.run.out, std::string(name) + ": Finally detected 4 dendrite terminations\n") ||
                Contains(r.run.out, std::string(name) + ": Finally detected 3 dendrite terminations\n"))
        << r.run.out;
    EXPECT_TRUE(Contains(r.run.out, std::string(name) +
                                        ": Joined to the cell body: "))
        << r.run.out;
    EXPECT_NE(ReadWholeFile(r.dir + "/runs/" + name + "/TestHocfile.hoc"), "");
  }
  // The stack without voxsplit settings was swept as it is: its fibres and
  // body are one piece from the first step, which the rule takes.
  EXPECT_TRUE(Contains(r.run.out, "cellB: -absh:0.14: 1510 structure voxels, 100.0 % joined "
                                  "to the cell body\n"))
      << r.run.out;
  EXPECT_TRUE(Contains(r.run.out, "cellB: sparse stack, chosen: -st:GT -absh:0.14\n")) << r.run.out;
  // "at most" opens the message for a stack whose structure stays apart, which leads to filtering.
  // Its absence here and the missing filterresult.nih below both show that cellB was used
  // unfiltered.
  EXPECT_FALSE(Contains(r.run.out, "cellB: at most")) << r.run.out;
  EXPECT_FALSE(Contains(r.run.out, "cellA: sparse stack, chosen")) << r.run.out;
  struct stat st;
  EXPECT_NE(stat((r.dir + "/runs/cellB/filterresult.nih").c_str(), &st), 0);
}

// Fibres cut off from the cell body by gaps keep most of the structure
// apart at every threshold: the stack is filtered with the line's options
// and swept again, and a noisy stack is swept after its filter, by the
// growth of its structure.
TEST(RoadScript, FibresApartAreFilteredAndANoisyStackSweptByItsGrowth) {
  ASSERT_NE(ReadmeRoadScript(), "");
  std::unique_ptr<DataCube> gaps = NewCube(96, 96, 16);
  PaintBall(*gaps, 48, 48, 8, 6);
  // The fibres begin 10 voxels from the body's centre while its radius is 6, so no rod touches the
  // ball.
  for (const Rod& rod : {Rod{58, 48, 8, 92, 48, 8, 1.2}, Rod{38, 48, 8, 4, 48, 8, 1.2},
                         Rod{48, 58, 8, 48, 92, 8, 1.2}})
    PaintRod(*gaps, rod);
  std::unique_ptr<DataCube> noisy = Neuron(true);
  // Halving and lifting leave a voxel of 1 near 0.65 and one of 0 near 0.15, noise aside, so the
  // background is no longer dark.
  for (int i = 0; i < noisy->NrOfElements(); ++i) noisy->data[i] *= 0.5f;
  AddNoise(*noisy, 0.15f, 3);
  for (int i = 0; i < noisy->NrOfElements(); ++i) noisy->data[i] += 0.15f;
  const Road r = RunRoad("apart", {{"gaps", gaps.get()}, {"noisy", noisy.get()},
                                   {"unfiltered", noisy.get()}},
                         "gaps 48 48 8 \"-ts:1\"\n"
                         "noisy 48 48 8 \"-th:90 -ts:2\"\n"
                         "unfiltered 48 48 8 \"none\"\n");
  EXPECT_TRUE(Contains(r.run.out, "gaps: at most ")) << r.run.out;
  EXPECT_TRUE(Contains(r.run.out, " % joined to the cell body: filtering with -ts:1 and sweeping "
                                  "again\n"))
      << r.run.out;
  struct stat st;
  EXPECT_EQ(stat((r.dir + "/runs/gaps/filterresult.nih").c_str(), &st), 0);
  EXPECT_TRUE(Contains(r.run.out, "noisy: -absh:0.14: ")) << r.run.out;
  EXPECT_TRUE(Contains(r.run.out, "noisy: noisy stack, chosen: -st:GT -absh:")) << r.run.out;
  // A noisy stack's sweep line must not report a joined share. The first Contains also guards the
  // second: without a match, find gives npos and substr would throw.
  EXPECT_FALSE(Contains(r.run.out, "noisy: -absh:0.14: ") &&
               Contains(r.run.out.substr(r.run.out.find("noisy: -absh:0.14: ")).substr(0, 80),
                        "joined"))
      << r.run.out;
  EXPECT_TRUE(Contains(r.run.err, "unfiltered: a noisy stack to filter, but its line gives no "
                                  "stackwash options\n"))
      << r.run.err;
}

// Every way a stack or its line can fail is named on standard error, and
// the stacks after it still run.
TEST(RoadScript, FailuresAreNamedByStackAndLaterLinesStillRun) {
  ASSERT_NE(ReadmeRoadScript(), "");
  const std::unique_ptr<DataCube> cell = Neuron(true);
  const std::unique_ptr<DataCube> ball = Neuron(false);
  std::unique_ptr<DataCube> flood = NewCube(96, 96, 16);
  AddNoise(*flood, 1.0f, 7);
  // Eleven lines: 1, 3, 9 and 10 are refused, six stacks fail (ball, offbody, flood, floodswept,
  // missing, broken) and last succeeds. The expected messages quote these line numbers and both
  // counts, so adding or moving a line means changing them too.
  const Road r = RunRoad(
      "bad",
      {{"ball", ball.get()}, {"offbody", cell.get()}, {"flood", flood.get()},
       {"floodswept", flood.get()}, {"broken", nullptr}, {"last", cell.get()}},
      "o'brien 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
      "ball 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
      "a&b 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
      "offbody 2 2 2 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
      "flood 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n"
      "floodswept 48 48 8 \"-ts:1\"\n"
      "missing 48 48 8 \"-ts:1\"\n"
      "broken 48 48 8 \"-ts:1\"\n"
      "semi 48 48 8 \"-ts:1; rm -rf x\"\n"
      "ball 48 48 8 \"-ts:1\"\n"
      "last 48 48 8 \"-ts:1\" \"-st:GT -absh:0.1\"\n");
  EXPECT_EQ(r.run.status, 1) << r.run.out << r.run.err;
  struct Said {
    const char* what;
    const char* text;
  };
  const Said said[] = {
      {"apostrophe", "stacks.txt line 1 refused: not NAME BX BY BZ \"WASH\" [\"SPLIT\"] in plain "
                     "words: o'brien 48 48 8"},
      {"ampersand", "stacks.txt line 3 refused: not NAME BX BY BZ \"WASH\" [\"SPLIT\"] in plain "
                    "words: a&b 48 48 8"},
      {"shell in the options", "stacks.txt line 9 refused: "},
      {"twice", "stacks.txt line 10 refused: ball comes twice\n"},
      {"body alone", "ball: the model holds the cell body alone: No dendrite was kept"},
      {"failed step", "offbody: reconstructor failed with exit status 1; the end of "
                      "runs/offbody/reconstructor.log:\n"},
      {"its log", "    Reconstruction: POSITION OF CELLBODY NOT VALID"},
      {"flood", "flood: "},
      {"flood swept", "floodswept: a flood from -absh:0.14 on, no model\n"},
      {"missing", "missing: no stack stacks/missing.tif\n"},
      {"damaged", "broken: convert failed with exit status 1; the end of runs/broken/convert.log:\n"},
      {"the count", "road.sh: failed stacks: 6 ("},
      {"refused lines", "); refused lines: 4\n"},
  };
  for (const Said& s : said) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(Contains(r.run.err, s.text)) << r.run.err;
  }
  // The voxel count is pinned to its first digit, so small changes in the segmentation do not
  // break the test.
  EXPECT_TRUE(Contains(r.run.err, "flood: 1") && Contains(r.run.err, "a flood, not reconstructed\n"))
      << r.run.err;
  // The line after all of them ran, and nothing ran for a refused line.
  EXPECT_TRUE(Contains(r.run.out, "last: Finally detected ")) << r.run.out;
  // An unquoted a&b would be split by the shell into a and b, so those names are checked as well;
  // the last check covers a name that lost its ampersand.
  for (const char* name : {"o'brien", "a&b", "a", "b", "semi"}) {
    SCOPED_TRACE(name);
    struct stat st;
    EXPECT_NE(stat((r.dir + "/runs/" + name).c_str(), &st), 0);
  }
  EXPECT_FALSE(Contains(r.run.out, "ab:"));
}

TEST(RoadScript, WrongArgumentsGiveItsUsage) {
  const std::string dir = TestDir();
  WriteWholeFile(dir + "/road.sh", ReadmeRoadScript());
  // The list exists, though empty, so the usage message can come from the arguments alone and not
  // from a missing file.
  WriteWholeFile(dir + "/stacks.txt", "");
  const std::vector<std::string> wrong[] = {{}, {"stacks.txt", "0"}, {"stacks.txt", "x"},
                                            {"stacks.txt", "4", "more"}};
  for (const std::vector<std::string>& args : wrong) {
    std::vector<std::string> all = {"road.sh"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunProgram("/bin/bash", all, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: road.sh LIST [JOBS], JOBS from 1 to 99\n");
  }
  // One argument is a valid call because JOBS may be left out; the error must therefore name the
  // file that is not there.
  const RunResult none = RunProgram("/bin/bash", {"road.sh", "nothere.txt"}, dir);
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Contains(none.err, "nothere.txt")) << none.err;
}

}  // namespace
