/*
 * Drives the reconstruction object to a chosen state and checks what a viewer can ask of it: view
 * cubes, contrast and brightness, and marks. WriteCell saves a painted cell as a file,
 * DriverInState loads it and runs the stages, and Expected builds a view cube directly from a
 * source volume for a byte comparison. File names are relative, so a test creates its InTestDir
 * before writing or loading. Since gtest allows one stdout capture at a time, DriverInState and
 * Expected, which capture for themselves, must not be called while a caller's capture is open.
 */
#include "pipeline/reconstruction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tests/pipeline/stages.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/working_dir.h"
#include "tree/compartment_list.h"
#include "tree/mark.h"
#include "tree/multi_compartment_list.h"
#include "volume/view_cube.h"

namespace {

// A ball around (30, 30, 12) with two rods ending far enough away to count
// as terminations, and a dim voxel near the border that the pre-processing
// clears, so that origin and pre-processed differ.
void WriteCell(const char* name) {
  std::unique_ptr<DataCube> cube = NewCube(72, 72, 24);
  PaintBall(*cube, 30, 30, 12, 6);
  // Both rods start at the ball's centre and end 35 voxels away, one at x = 65 and one at y = 65.
  // In a width of 72 a border of 4 begins at 68, so the tips survive the clearing.
  PaintRod(*cube, {30, 30, 12, 65, 30, 12, 1.2});
  PaintRod(*cube, {30, 30, 12, 30, 65, 12, 1.2});
  // Index 1 lies inside the cleared border of 4, so this voxel stays in the origin cube alone.
  cube->SetData(1, 1, 1, 0.5f);
  // A failed ASSERT returns from this helper only; the calling test runs on and then meets the
  // missing file.
  ASSERT_EQ(cube->WriteToNIH(name), 0);
}

// Through the stages up to the wanted state: 3 after the first filter, 7
// after pre-processing (which clears a border of 4 voxels), 8 after the
// termination detection, with or without its compartment list.
std::unique_ptr<Reconstruction> DriverInState(const char* file, int state,
                                              bool bypassTree = false) {
  // Progress output of loading and of the stages is swallowed up to the release below. The checks
  // in between are EXPECT because ASSERT needs a function that returns void.
  testing::internal::CaptureStdout();
  std::unique_ptr<Reconstruction> r = LoadedDriver(file);
  // Vector counts from 1, so the entries 1 to 3 hold x, y and z of the ball's centre painted by
  // WriteCell.
  r->treeGenerationOptions.bodyPosition[1] = 30;
  r->treeGenerationOptions.bodyPosition[2] = 30;
  r->treeGenerationOptions.bodyPosition[3] = 12;
  r->preProcessOptions.bypass = 0;
  // Only 3 takes the short way. Other values run through pre-processing, and 8 adds the detection;
  // a value such as 5 would end in 7 and fail the state check below.
  if (state == 3) {
    EXPECT_EQ(r->TransformData(), 0);
    EXPECT_EQ(r->FirstFilter(), 0);
  } else {
    ExpectStagesThroughPreProcess(*r);
  }
  if (state == 8) {
    r->treeGenerationOptions.bypass = bypassTree ? 1 : 0;
    EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->state, state);
  return r;
}

// Copies the buffer, so the result stays valid after the view cube is replaced or destroyed. The
// cast comes first so that the whole product is computed as size_t.
std::vector<unsigned char> Bytes(const ViewCube& v) {
  return std::vector<unsigned char>(v.data, v.data + static_cast<size_t>(v.sx) * v.sy * v.sz);
}

// The view cube is local to this call; what survives is the copy of its bytes. Contrast and
// brightness have to equal those set on the driver, or the comparison fails.
std::vector<unsigned char> Expected(DataCube* source, TypeOfCreation t, int contrast,
                                    int brightness) {
  testing::internal::CaptureStdout();
  ViewCube v(source, t, contrast, brightness);
  testing::internal::GetCapturedStdout();
  return Bytes(v);
}

// Ends in a newline and is compared as a prefix; sizeof also counts the closing null character,
// hence the sizeof(kAsked) - 1 below.
const char kAsked[] = "reconstruction::asked to create new view cube:\n";

}  // namespace

TEST(ReconstructionViewer, ViewCubeKindsPickSourceAndProjection) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = DriverInState("cell.nih", 8);
  testing::internal::CaptureStdout();
  // Both settings must be in place before a cube is created; Expected is given the same 20 and 5.
  r->SetContrast(20);
  r->SetBrightness(5);
  testing::internal::GetCapturedStdout();
  // The kind is a plain int because it is cast to KindOfCubes at the call; the message is the last
  // output line without its newline.
  struct Case {
    int kind;
    KindOfCubes source;
    TypeOfCreation creation;
    const char* message;
  };
  // Several rows share a message, so the byte comparison is what tells those rows apart.
  const Case kCases[] = {
      {9, PREPROCESSED, VIEW_MAX_INTENSITY_5, "reconstrcution::created view cube: maxint5, preprocessed"},
      {10, PREPROCESSED, VIEW_MAX_INTENSITY_10, "reconstrcution::created view cube: maxint5, preprocessed"},
      {11, ORIGINCUBE, VIEW_MAX_INTENSITY_5, "reconstrcution::created view cube: maxint5, Origin"},
      {12, ORIGINCUBE, VIEW_MAX_INTENSITY_10, "reconstrcution::created view cube: maxint5, Origin"},
      {13, COMPPLOT, VIEW_MAX_INTENSITY_5, "reconstrcution::created view cube: maxint5, Origin"},
      {14, COMPPLOT, VIEW_MAX_INTENSITY_10, "reconstrcution::created view cube: maxint5, Origin"},
      {0, ORIGINCUBE, VIEW_LINEAR, "reconstrcution::created view cube: linear, base"},
      {6, PREPROCESSED, VIEW_LINEAR, "reconstrcution::created view cube: linear, base"},
      {7, COMPPLOT, VIEW_LINEAR, "reconstrcution::created view cube: linear, base"},
  };
  // The sources and slabs differ, so a wrong row of the table shows.
  EXPECT_NE(Expected(r->GetCube(PREPROCESSED), VIEW_MAX_INTENSITY_5, 20, 5),
            Expected(r->GetCube(ORIGINCUBE), VIEW_MAX_INTENSITY_5, 20, 5));
  EXPECT_NE(Expected(r->GetCube(ORIGINCUBE), VIEW_MAX_INTENSITY_5, 20, 5),
            Expected(r->GetCube(ORIGINCUBE), VIEW_MAX_INTENSITY_10, 20, 5));
  EXPECT_NE(Expected(r->GetCube(COMPPLOT), VIEW_MAX_INTENSITY_5, 20, 5),
            Expected(r->GetCube(ORIGINCUBE), VIEW_MAX_INTENSITY_5, 20, 5));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    testing::internal::CaptureStdout();
    ViewCube* v = r->CreateViewCube(static_cast<KindOfCubes>(c.kind));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(v, nullptr);
    // The driver keeps the returned cube as its own viewCube, with viewCubeOwned at 1, so the test
    // does not delete it.
    EXPECT_EQ(v, r->viewCube);
    EXPECT_EQ(r->viewCubeOwned, 1);
    EXPECT_EQ(out.substr(0, sizeof(kAsked) - 1), kAsked);
    const std::string last = std::string(c.message) + "\n";
    // Guards the subtraction in the next line: with shorter output the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_EQ(v->sx, 72);
    EXPECT_EQ(v->sy, 72);
    EXPECT_EQ(v->sz, 24);
    EXPECT_EQ(Bytes(*v), Expected(r->GetCube(c.source), c.creation, 20, 5));
  }
}

TEST(ReconstructionViewer, RefusedKindKeepsTheCurrentViewCube) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = DriverInState("cell.nih", 3);
  // A view cube exists before the first request; its size of 256 x 256 x 1 shows below that the
  // refusal left it alone.
  ViewCube* initial = r->viewCube;
  {
    SCOPED_TRACE("pre-processed volume before its stage");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Kind 9 reads the pre-processed volume, which state 3 has not reached. The refusal returns
    // the current cube, sets lastError and prints no creation line.
    EXPECT_EQ(r->CreateViewCube(static_cast<KindOfCubes>(9)), initial);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Acess of PREPROCESSED not permited! State=3\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kAsked);
    EXPECT_EQ(r->lastError, 10001);
    EXPECT_EQ(initial->sx, 256);
    EXPECT_EQ(initial->sy, 256);
    EXPECT_EQ(initial->sz, 1);
  }
  testing::internal::CaptureStdout();
  // A cube of another size replaces the initial one, so the loop below proves that the current
  // cube is kept, not the first.
  ViewCube* made = r->CreateViewCube(ORIGINCUBE);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(made->sx, 72);
  ASSERT_EQ(made->sz, 24);
  for (int kind : {20, -1, 15}) {
    SCOPED_TRACE(kind);
    // Cleared because the refusal above left 10001; unlike that one, an unknown kind reports no
    // error.
    r->lastError = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(r->CreateViewCube(static_cast<KindOfCubes>(kind)), made);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kAsked);
    EXPECT_EQ(r->lastError, 0);
  }
}

TEST(ReconstructionViewer, ContrastAndBrightnessApplyToTheNextViewCube) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = DriverInState("cell.nih", 3);
  testing::internal::CaptureStdout();
  r->CreateViewCube(ORIGINCUBE);
  testing::internal::GetCapturedStdout();
  // A copy, since the later CreateViewCube changes what viewCube shows.
  const std::vector<unsigned char> shown = Bytes(*r->viewCube);
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->SetContrast(70), 0);
  EXPECT_EQ(r->SetBrightness(-3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Set contrast to:70\nSet brightness to:-3\n");
  EXPECT_EQ(r->contrast, 70);
  EXPECT_EQ(r->brightness, -3);
  // The setters store their values without redrawing; the bytes change with the next
  // CreateViewCube.
  EXPECT_EQ(Bytes(*r->viewCube), shown);
  testing::internal::CaptureStdout();
  r->CreateViewCube(ORIGINCUBE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Bytes(*r->viewCube), Expected(r->GetCube(ORIGINCUBE), VIEW_LINEAR, 70, -3));
}

// A volume without any light has nothing to scale: every byte is the
// brightness.
TEST(ReconstructionViewer, DarkVolumeGivesBytesOfTheBrightness) {
  InTestDir dir;
  {
    std::unique_ptr<DataCube> cube = NewCube(6, 5, 4);
    ASSERT_EQ(cube->WriteToNIH("dark.nih"), 0);
  }
  testing::internal::CaptureStdout();
  std::unique_ptr<Reconstruction> r = LoadedDriver("dark.nih");
  // Contrast 50 has no effect here: 6 x 5 x 4 voxels give 120 bytes, each of them 7.
  r->SetBrightness(7);
  r->SetContrast(50);
  testing::internal::GetCapturedStdout();
  for (int kind : {0, 11, 12}) {
    SCOPED_TRACE(kind);
    testing::internal::CaptureStdout();
    ViewCube* v = r->CreateViewCube(static_cast<KindOfCubes>(kind));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(v->sx * v->sy * v->sz, 120);
    EXPECT_EQ(Bytes(*v), std::vector<unsigned char>(120, 7));
  }
}

TEST(ReconstructionViewer, TerminationsComeOutAsMarksAndMarksEditThem) {
  InTestDir dir;
  WriteCell("cell.nih");
  std::unique_ptr<Reconstruction> r = DriverInState("cell.nih", 8);
  // Kept across the edits below, which show up as changes in the size of its buttonCompList.
  CompartmentList* finest = r->multiCompartmentList->Finest();
  ASSERT_NE(finest, nullptr);
  const size_t terminations = finest->buttonCompList.size();
  ASSERT_GT(terminations, 0u);

  std::list<Mark*>* marks = r->GetMarkList();
  ASSERT_NE(marks, nullptr);
  // Equal sizes keep the iterator c from running past the end in the loop, which also expects both
  // lists in the same order.
  ASSERT_EQ(marks->size(), terminations);
  auto c = finest->buttonCompList.begin();
  for (Mark* m : *marks) {
    EXPECT_EQ(m->compartmentId, (*c)->id);
    EXPECT_EQ(m->state, Mark::MARK_TERMINATION);
    ++c;
  }
  // The caller owns the list and each mark in it, so both levels are deleted here.
  for (Mark* m : *marks) delete m;
  delete marks;

  Vector<int> onRod(3);
  // The point (45, 30, 12) lies on the rod that runs along x from 30 to 65.
  onRod[1] = 45;
  onRod[2] = 30;
  onRod[3] = 12;
  Mark added(onRod, Mark::MARK_UNSET, -1);
  Vector<int> dark(3);
  Mark outside(dark, Mark::MARK_UNSET, -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->AddMark(outside), 10002);
  EXPECT_EQ(r->AddMark(added), 0);
  testing::internal::GetCapturedStdout();
  // A successful AddMark writes the new compartment's id into the mark, replacing -1; DeleteMark
  // takes that id, and a second call with it finds nothing.
  EXPECT_NE(added.compartmentId, -1);
  EXPECT_EQ(finest->buttonCompList.size(), terminations + 1);
  EXPECT_EQ(r->DeleteMark(added.compartmentId), 0);
  EXPECT_EQ(finest->buttonCompList.size(), terminations);
  EXPECT_EQ(r->DeleteMark(added.compartmentId), 10002);
}

// A bypassed tree stage reaches state 8 without a compartment list; nothing
// may reach through the missing list.
TEST(ReconstructionViewer, MarksAreRefusedWithoutACompartmentList) {
  InTestDir dir;
  WriteCell("cell.nih");
  struct Case {
    const char* name;
    int state;
    bool bypassTree;
  };
  const Case kCases[] = {
      {"before the tree stages", 7, false},
      {"tree stage bypassed", 8, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Reconstruction> r = DriverInState("cell.nih", c.state, c.bypassTree);
    ASSERT_EQ(r->multiCompartmentList, nullptr);
    // Reset so that the 10001 below can come only from GetMarkList.
    r->lastError = 0;
    EXPECT_EQ(r->GetMarkList(), nullptr);
    EXPECT_EQ(r->lastError, 10001);
    Vector<int> p(3);
    // The ball's centre is a lit position, so the refusal is due to the missing list. The mark
    // keeps its id 5.
    p[1] = 30;
    p[2] = 30;
    p[3] = 12;
    Mark m(p, Mark::MARK_UNSET, 5);
    EXPECT_EQ(r->AddMark(m), 10001);
    EXPECT_EQ(m.compartmentId, 5);
    EXPECT_EQ(r->DeleteMark(5), 10001);
  }
}

// Marks are registered by address, the newest in front, and take their id as compartmentId. Both
// live on the stack, so removal must not delete them. No volume is needed for this.
TEST(ReconstructionViewer, OrientationMarksAreRegisteredNotOwned) {
  Reconstruction r(Reconstruction::EmptyCallBackFunction);
  EXPECT_EQ(r.RemoveOrientationMark(4), 1);
  Mark first;
  Mark second;
  first.id = 4;
  EXPECT_EQ(r.AddOrientationMark(first), 0);
  EXPECT_EQ(first.compartmentId, 4);
  EXPECT_EQ(r.AddOrientationMark(second), 0);
  EXPECT_EQ(second.compartmentId, second.id);
  ASSERT_EQ(r.orientationMarks.size(), 2u);
  EXPECT_EQ(r.orientationMarks.front(), &second);
  EXPECT_EQ(r.RemoveOrientationMark(4), 0);
  ASSERT_EQ(r.orientationMarks.size(), 1u);
  EXPECT_EQ(r.orientationMarks.front(), &second);
  EXPECT_EQ(r.RemoveOrientationMark(4), 1);
  EXPECT_EQ(r.RemoveOrientationMark(second.id), 0);
  EXPECT_TRUE(r.orientationMarks.empty());
}
