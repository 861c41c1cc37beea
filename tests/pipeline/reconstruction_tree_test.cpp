/*
 * Tests the two tree stages on a painted cell made of a ball with two rods.
 * TreeGenerationDetectTerminations takes the driver from state 7 to 8 and builds the compartment
 * graph; TreeGenerationCreateNervecell needs that graph, goes on to 9 and writes the model files.
 * The helpers prepare a driver that stands at state 7 with a chosen cell body position. The tests
 * then vary that position, the bypass and writer switches and the output path, and check codes,
 * state, plots and files.
 */
#include "pipeline/reconstruction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "tests/pipeline/stages.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_dir.h"
#include "tree/multi_compartment_list.h"

namespace {

// A ball of radius 6 around (30, 30, 10) and, unless `bodyOnly`, two rods
// ending at x = 66 and y = 66.
void WriteCell(const char* name, bool bodyOnly = false) {
  // Both rods start at the centre of the ball, so they join the body without a gap and leave one
  // free end each. These are the two terminations that the detection has to find.
  std::unique_ptr<DataCube> cube = NewCube(72, 72, 20);
  PaintBall(*cube, 30, 30, 10, 6);
  if (!bodyOnly) {
    PaintRod(*cube, {30, 30, 10, 65, 30, 10, 1.2});
    PaintRod(*cube, {30, 30, 10, 30, 65, 10, 1.2});
  }
  ASSERT_EQ(cube->WriteToNIH(name), 0);
}

// Returns a driver on which detection can be called next. The body position is given in voxels, is
// stored from index 1 on, and must lie inside the painted structure for detection to succeed.
std::unique_ptr<Reconstruction> ThroughPreProcess(const char* file, int bx, int by, int bz) {
  std::unique_ptr<Reconstruction> r = LoadedDriver(file);
  r->treeGenerationOptions.bodyPosition[1] = bx;
  r->treeGenerationOptions.bodyPosition[2] = by;
  r->treeGenerationOptions.bodyPosition[3] = bz;
  ExpectStagesThroughPreProcess(*r);
  return r;
}

bool Exists(const char* path) { return access(path, F_OK) == 0; }

int Ones(const DataCube& c) {
  int n = 0;
  // The comparison yields 0 or 1, so voxels that are not zero are counted whatever their value,
  // and a volume without voxels gives 0.
  for (int i = 0; i < c.NrOfElements(); ++i) n += c.data[i] != 0.0f;
  return n;
}

// Follows a complete run: detection fills the graph and the compartment plot, and building adds
// the cell body, the two other plots and the output files. The text printed on destruction then
// shows which of these the driver owns.
TEST(ReconstructionTree, BothStagesBuildTheTreeAndWriteEveryFile) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  const std::string detect = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->state, 8);
  EXPECT_NE(detect.find("Set Cellbody\n"), std::string::npos);
  EXPECT_NE(detect.find("econstruction::TreeGenerationDetectTerminations::Mark boundary"),
            std::string::npos);
  EXPECT_NE(detect.find("the following compartments were identified as part of the cellbody: \n"),
            std::string::npos);
  EXPECT_NE(detect.find("Finally detected 2 dendrite terminations\n"), std::string::npos);
  ASSERT_NE(r->cellBodyPoints, nullptr);
  EXPECT_FALSE(r->cellBodyPoints->empty());
  EXPECT_TRUE(Exists("DXTestOutput.beforeSkeletonisation.dx"));
  EXPECT_GT(Ones(*r->GetCube(COMPPLOT)), 0);
  // The cell body object does not exist yet at state 8, even though its points were found; the
  // build stage creates it.
  EXPECT_EQ(r->AccsessCellBody(), nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 0);
  const std::string create = testing::internal::GetCapturedStdout();
  // The 26 characters are the whole first line with its newline, so nothing may be printed before
  // it.
  EXPECT_EQ(create.compare(0, 26, "Start to create nervecell\n"), 0);
  EXPECT_EQ(r->state, 9);
  EXPECT_NE(r->AccsessCellBody(), nullptr);
  const char* const files[] = {
      "TestHocfile.hoc",
      "DXTestOutput.afterSkeletonisation.dx",
      "DXTestOutput.datafordx.raw",
      "DXTestOutput.datafordx.raw.general",
      "DXTestOutput.datafordx.raw.info.txt",
      "DXTestOutput.nervecell.tube.dx",
  };
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(Exists(f));
  }
  // RECPLOT hands out the nervecell plot, not the volume called reconstructionPlot, and the two
  // are separate volumes.
  EXPECT_EQ(r->GetCube(RECPLOT), r->nervecellPlot);
  EXPECT_NE(r->nervecellPlot, r->reconstructionPlot);
  // The balls of the tree reach the rods' tips.
  EXPECT_EQ((*r->nervecellPlot)(66, 30, 10), 1.0f);
  EXPECT_EQ((*r->nervecellPlot)(30, 66, 10), 1.0f);
  EXPECT_GT(Ones(*r->reconstructionPlot), 0);

  const std::string hoc = ReadWholeFile("TestHocfile.hoc");
  const std::string head =
      "/* This hoc file was created using tovik */\n"
      "/* For information about Tovik see README.md of this distribution  .*/\n"
      "/* This file is based on data file:cell.nih */\n"
      "/* Cube:*/\n"
      "/* \n"
      "Volume\n";
  EXPECT_EQ(hoc.compare(0, head.size(), head), 0);
  // One long text across several sections also fixes their order: marks, then options, then the
  // morphology, with nothing in between.
  EXPECT_NE(hoc.find("*/\n/* Marks in Data Set: */\n/* no Marks set */\n"
                     "/* Reconstruction Options: */\nminLengthOfDendriteInqm = 5\n"
                     "minDistanceFromBodyCompartmen = 30\n/* Morphology */\n{create Cellbody}\n"),
            std::string::npos);
  EXPECT_NE(hoc.find("/* Cellbody Geometry */\n/* [x]  "), std::string::npos);
  EXPECT_NE(hoc.find("  distance to cellbody-boundary  "), std::string::npos);

  testing::internal::CaptureStdout();
  r.reset();
  // The bypassed stages own nothing, so after the origin only the graph and the three plots are
  // deleted, in this order.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "deleting reconstruction, Free all data\ndelete origin\n"
            "delete multiCompartmentList\ndelete compartmentsPlot\n"
            "delete reconstructionPlot\ndelete nervecellPlot\ndone.\n");
}

// The switches affect only the files: both stages still return 0 and the state still reaches 9.
TEST(ReconstructionTree, SwitchedOffWritersWriteNothing) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  r->treeGenerationOptions.writeHoc = 0;
  r->treeGenerationOptions.writeDX = 0;
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 0);
  EXPECT_EQ(r->state, 9);
  EXPECT_FALSE(Exists("TestHocfile.hoc"));
  EXPECT_FALSE(Exists("DXTestOutput.beforeSkeletonisation.dx"));
  EXPECT_FALSE(Exists("DXTestOutput.nervecell.tube.dx"));
}

// With bypass set, both stages succeed without a graph. The second one leaves the state at 8, so a
// return of 0 alone does not mean that there is a tree; WriteHocFile still answers 10001.
TEST(ReconstructionTree, BypassMakesEmptyPlotsAndNoTree) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  r->treeGenerationOptions.bypass = 1;
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->state, 8);
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 0);
  EXPECT_EQ(r->state, 8);
  EXPECT_EQ(r->multiCompartmentList, nullptr);
  ASSERT_NE(r->compartmentsPlot, nullptr);
  EXPECT_EQ(Ones(*r->compartmentsPlot), 0);
  EXPECT_EQ(Ones(*r->reconstructionPlot), 0);
  EXPECT_EQ(Ones(*r->nervecellPlot), 0);
  char hoc[] = "TestHocfile.hoc";
  EXPECT_EQ(r->WriteHocFile(hoc), 10001);
  EXPECT_FALSE(Exists(hoc));
}

TEST(ReconstructionTree, CellBodyOutsideTheStructureKeepsNothing) {
  InTestDir dir;
  WriteCell("cell.nih");
  // The position (2, 2, 2) lies outside the ball of radius 6 around (30, 30, 10) and away from
  // both rods.
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 2, 2, 2);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 11002);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cant find Origin!!!"), std::string::npos);
  // What detection had already built is freed before it returns, so the state of 7 checked below
  // matches null pointers and the stage can be repeated.
  EXPECT_NE(out.find("delete multiCompartmentList\ndelete compartmentsPlot\n"), std::string::npos);
  EXPECT_EQ(r->state, 7);
  EXPECT_EQ(r->multiCompartmentList, nullptr);
  EXPECT_EQ(r->compartmentsPlot, nullptr);
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 10001);
  EXPECT_FALSE(Exists("DXTestOutput.beforeSkeletonisation.dx"));

  // The stage can be run again with a position inside the cell body.
  r->treeGenerationOptions.bodyPosition[1] = 30;
  r->treeGenerationOptions.bodyPosition[2] = 30;
  r->treeGenerationOptions.bodyPosition[3] = 10;
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->state, 8);
}

TEST(ReconstructionTree, WritersRefuseFilesTheyCannotOpen) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  // The directory does not exist and the writers do not create it, so every DX file with this base
  // name fails to open.
  std::strcpy(r->treeGenerationOptions.dxBaseName, "nodir/DX");
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 10005);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Could not write file:nodir/DX.beforeSkeletonisation.dx\n"),
            std::string::npos);
  // The code 10005 reports the failed file only. The graph is complete and the state has advanced,
  // which lets the next stage run.
  EXPECT_EQ(r->state, 8);
  // A failed write does not pass for success, though the model itself is written.
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 10005);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Could not write file:nodir/DX.nervecell.tube.dx\n"), std::string::npos);
  EXPECT_EQ(r->state, 9);
  // The hoc file has its own name outside the missing directory, so it is written although the
  // stage returns 10005.
  EXPECT_TRUE(Exists("TestHocfile.hoc"));

  char hoc[] = "nodir/cell.hoc";
  EXPECT_EQ(r->WriteHocFile(hoc), 10005);
  EXPECT_EQ(r->WriteNeuronAsDXFile(hoc), 10005);
  EXPECT_FALSE(Exists("nodir"));
}

// Without dendrites the DX file still needs a line to draw: two points joined by the single
// connection "0 1".
TEST(ReconstructionTree, ACellBodyAloneMakesATwoPointNeuronFile) {
  InTestDir dir;
  WriteCell("ball.nih", true);
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("ball.nih", 30, 30, 10);
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 0);
  char name[] = "ball.dx";
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->WriteNeuronAsDXFile(name), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Request to write nervecell to dx file\nwrite nervecell to dx file\n");
  const std::string dx = ReadWholeFile(name);
  EXPECT_NE(dx.find("object 1 class array type float rank 0 items 2 data follows\n"),
            std::string::npos);
  EXPECT_NE(dx.find("object 2 class array type float rank 1 shape 3 items 2 data follows\n"),
            std::string::npos);
  EXPECT_NE(dx.find("object 3 class array type int rank 1 shape 2 items 1 data follows\n0 1\n"),
            std::string::npos);
  const std::string end =
      "object \"molecule\" class field\ncomponent \"data\" value 1\n"
      "component \"positions\" value 2\ncomponent \"connections\" value 3\n"
      "attribute \"name\" string \"molecule\" \nend\n";
  // Comparing the tail of the file, and not merely searching for it, proves that nothing follows
  // the closing "end" line.
  EXPECT_EQ(dx.substr(dx.size() - end.size()), end);
}

// The model part of a .hoc text with the dendrite ids numbered 1, 2, ... in
// order of first appearance, so that two runs can be compared.
std::string Renumbered(const std::string& hoc) {
  // The header before this mark is dropped. Its options contain minLengthOfDendriteInqm, which
  // would otherwise be matched and use up a number.
  std::string text = hoc.substr(hoc.find("/* Morphology */"));
  std::map<std::string, int> ids;
  std::string out;
  const std::string word = "Dendrite";
  size_t pos = 0;
  for (size_t at; (at = text.find(word, pos)) != std::string::npos;) {
    size_t end = at + word.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    const std::string id = text.substr(at + word.size(), end - at - word.size());
    // The new number is the count of ids seen so far plus one, and emplace leaves an id that is
    // already known untouched. The ids 7, 3, 7 thus become 1, 2, 1.
    const int n = ids.emplace(id, static_cast<int>(ids.size()) + 1).first->second;
    // Copies the text since the last match unchanged, then the word with its new number; the old
    // digits are skipped by moving pos behind them.
    out += text.substr(pos, at - pos) + word + std::to_string(n);
    pos = end;
  }
  return out + text.substr(pos);
}

TEST(ReconstructionTree, RecomputedTreeStageWritesTheSameModel) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  ASSERT_EQ(r->TreeGenerationDetectTerminations(), 0);
  ASSERT_EQ(r->TreeGenerationCreateNervecell(), 0);
  // Both files are read before the second build, which writes to the same names.
  const std::string first = ReadWholeFile("TestHocfile.hoc");
  const std::string firstDX = ReadWholeFile("DXTestOutput.nervecell.tube.dx");
  // Again, for instance after changing the radius threshold: the walk must
  // not merge the new tree into the old one's junctions.
  ASSERT_EQ(r->TreeGenerationCreateNervecell(), 0);
  EXPECT_EQ(r->state, 9);
  const std::string second = ReadWholeFile("TestHocfile.hoc");
  // Dendrite ids may differ between two builds on one driver, so the hoc texts are compared after
  // renumbering. The DX file has to match byte for byte.
  EXPECT_EQ(Renumbered(second), Renumbered(first));
  EXPECT_EQ(ReadWholeFile("DXTestOutput.nervecell.tube.dx"), firstDX);
}

// State 8 alone is not enough to build: after a bypassed detection there is no graph, so clearing
// the switch in between must lead to 10001.
TEST(ReconstructionTree, BuildingAfterABypassedDetectionIsRefused) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = ThroughPreProcess("cell.nih", 30, 30, 10);
  r->treeGenerationOptions.bypass = 1;
  ASSERT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->multiCompartmentList, nullptr);
  // No compartment graph was built: nothing to thin or walk.
  r->treeGenerationOptions.bypass = 0;
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 10001);
  EXPECT_EQ(r->state, 8);
  // The refusal comes before any plot is made, unlike a build with bypass still set, which leaves
  // empty plots behind.
  EXPECT_EQ(r->reconstructionPlot, nullptr);
  EXPECT_EQ(r->nervecellPlot, nullptr);
  EXPECT_FALSE(Exists("TestHocfile.hoc"));
}

}  // namespace
