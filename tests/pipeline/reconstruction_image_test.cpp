#include "pipeline/reconstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/pipeline/stages.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/working_dir.h"
#include "tree/multi_compartment_list.h"

namespace {

std::unique_ptr<Reconstruction> Loaded(DataCube& cube, const char* name) {
  EXPECT_EQ(cube.WriteToNIH(name), 0);
  return LoadedDriver(name);
}

// A 10 x 10 x 10 cube holding `values` at its first voxels, 0 elsewhere and
// 1 at the last voxel, so that loading leaves the values as they are.
std::unique_ptr<Reconstruction> LoadedValues(std::initializer_list<float> values) {
  std::unique_ptr<DataCube> cube = NewCube(10, 10, 10);
  int i = 0;
  for (float v : values) cube->data[i++] = v;
  cube->data[999] = 1.0f;
  return Loaded(*cube, "values.nih");
}

TEST(ReconstructionImage, TransformClipsAtBothThresholdsAndRescales) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedValues({0.05f, 0.7f, 0.3f, 0.1f});
  r->transformOptions.bypass = 0;
  r->transformOptions.lowerThreshold = 25.5;
  r->transformOptions.upperThreshold = 127.5;
  EXPECT_EQ(r->TransformData(), 0);
  EXPECT_EQ(r->state, 2);
  ASSERT_NE(r->transformed, r->origin);
  EXPECT_EQ(r->transformedOwned, 1);
  EXPECT_EQ(r->transformed->data[0], 0.0f);
  EXPECT_EQ(r->transformed->data[1], 1.0f);
  EXPECT_FLOAT_EQ(r->transformed->data[2], 0.3f);
  EXPECT_FLOAT_EQ(r->transformed->data[3], 0.1f);
  // The loaded volume is left as it was.
  EXPECT_FLOAT_EQ(r->origin->data[0], 0.05f);
}

struct SegmentationCase {
  const char* name;
  int method;
  int code;
  const char* message;
  float first;  // the result at the voxel of 0.5 in the middle
};

TEST(ReconstructionImage, FirstSegmentationByMethod) {
  InTestDir dir;
  const SegmentationCase cases[] = {
      {"global threshold", 0, 0, "Start Global Thresholding\n", 1.0f},
      {"structural threshold", 1, 0,
       "Start structural thresholding\nAbsLow=0.02 absHigh=0.3 eps=0.01\n", 1.0f},
      // A failed stage frees the result it made.
      {"fast marching refused", 3, 1, "Fast Marching not implemented yet\ndelete segmented\n", 0},
      {"unknown method keeps the values", 7, 0, "", 0.5f},
  };
  for (const SegmentationCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DataCube> cube = NewCube(10, 10, 10);
    (*cube)(5, 5, 5) = 0.5f;
    (*cube)(9, 9, 9) = 1.0f;
    std::unique_ptr<Reconstruction> r = Loaded(*cube, "cube.nih");
    EXPECT_EQ(r->TransformData(), 0);
    EXPECT_EQ(r->FirstFilter(), 0);
    r->firstSegmentationOptions.bypass = 0;
    r->firstSegmentationOptions.method = c.method;
    testing::internal::CaptureStdout();
    EXPECT_EQ(r->FirstSegmentation(), c.code);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.code == 0) {
      EXPECT_EQ(r->state, 4);
      EXPECT_EQ(r->segmentedOwned, 1);
      EXPECT_EQ((*r->segmented)(5, 5, 5), c.first);
      EXPECT_EQ((*r->segmented)(4, 5, 5), 0.0f);
      EXPECT_EQ(out, std::string(c.message) + (c.method <= 2 ? "done.\n" : ""));
    } else {
      EXPECT_EQ(out, c.message);
      EXPECT_EQ(r->state, 3);
      EXPECT_EQ(r->segmented, nullptr);
    }
  }
}

TEST(ReconstructionImage, SegmentationsThatCannotRunFail) {
  InTestDir dir;
  // Too thin for the local Otsu window: the stage fails and keeps no result.
  std::unique_ptr<DataCube> thin = NewCube(10, 10, 3);
  (*thin)(5, 5, 1) = 1.0f;
  std::unique_ptr<Reconstruction> r = Loaded(*thin, "thin.nih");
  EXPECT_EQ(r->TransformData(), 0);
  EXPECT_EQ(r->FirstFilter(), 0);
  r->firstSegmentationOptions.bypass = 0;
  r->firstSegmentationOptions.method = 2;
  EXPECT_NE(r->FirstSegmentation(), 0);
  EXPECT_EQ(r->state, 3);
  EXPECT_EQ(r->segmented, nullptr);
  EXPECT_EQ(r->SecondFilter(), 10001);

  const int refused[] = {2, 3};
  for (int method : refused) {
    SCOPED_TRACE(method);
    std::unique_ptr<Reconstruction> s = LoadedValues({0.5f});
    EXPECT_EQ(s->TransformData(), 0);
    EXPECT_EQ(s->FirstFilter(), 0);
    EXPECT_EQ(s->FirstSegmentation(), 0);
    EXPECT_EQ(s->SecondFilter(), 0);
    s->secondSegmentationOptions.bypass = 0;
    s->secondSegmentationOptions.method = method;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s->SecondSegmentation(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not implemented yet\ndelete final\n");
    EXPECT_EQ(s->state, 5);
    EXPECT_EQ(s->final, nullptr);
  }
}

TEST(ReconstructionImage, SecondSegmentationThresholdsGlobally) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedValues({0.5f, 0.2f});
  EXPECT_EQ(r->TransformData(), 0);
  EXPECT_EQ(r->FirstFilter(), 0);
  EXPECT_EQ(r->FirstSegmentation(), 0);
  EXPECT_EQ(r->SecondFilter(), 0);
  r->secondSegmentationOptions.bypass = 0;
  r->secondSegmentationOptions.method = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->SecondSegmentation(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r->state, 6);
  EXPECT_EQ(r->final->data[0], 1.0f);
  EXPECT_EQ(r->final->data[1], 0.0f);
  EXPECT_EQ(r->filteredsegmented->data[0], 0.5f);
}

TEST(ReconstructionImage, PreProcessClearsPipetteAndBorder) {
  InTestDir dir;
  std::unique_ptr<DataCube> cube = NewCube(20, 20, 20);
  cube->SetAll(1.0f);
  (*cube)(0, 0, 0) = 0.0f;
  std::unique_ptr<Reconstruction> r = Loaded(*cube, "full.nih");
  EXPECT_EQ(r->TransformData(), 0);
  EXPECT_EQ(r->FirstFilter(), 0);
  EXPECT_EQ(r->FirstSegmentation(), 0);
  EXPECT_EQ(r->SecondFilter(), 0);
  EXPECT_EQ(r->SecondSegmentation(), 0);
  PreProcessOptions& o = r->preProcessOptions;
  o.bypass = 0;
  o.deletePipette = 1;
  o.conePoint1[1] = 10;
  o.conePoint1[2] = 10;
  o.conePoint1[3] = 0;
  o.conePoint2[1] = 10;
  o.conePoint2[2] = 10;
  o.conePoint2[3] = 19;
  o.coneRadius1 = 2;
  o.coneRadius2 = 2;
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->PreProcess(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Start Preprocess\ndelete Pipett\nfinished\ndelete boundary\ndone\n");
  EXPECT_EQ(r->state, 7);
  const DataCube& p = *r->preprocessed;
  EXPECT_EQ(p(10, 10, 10), 0.0f);  // on the cone's axis
  EXPECT_EQ(p(13, 13, 10), 1.0f);
  EXPECT_EQ(p(3, 10, 10), 0.0f);   // the border is wider at low x
  EXPECT_EQ(p(7, 4, 10), 1.0f);
  EXPECT_EQ(p(7, 3, 10), 0.0f);
  EXPECT_EQ(r->final->data[1], 1.0f);
}

TEST(ReconstructionImage, FilterStagesSmoothBlockByBlock) {
  InTestDir dir;
  std::unique_ptr<DataCube> cube = NewCube(24, 24, 12);
  PaintRod(*cube, {2, 12, 6, 21, 12, 6, 2.0});
  AddNoise(*cube, 0.2f, 7);
  std::unique_ptr<Reconstruction> r = Loaded(*cube, "rod.nih");
  EXPECT_EQ(r->TransformData(), 0);
  r->firstFilterOptions.bypass = 0;
  r->firstFilterOptions.time_steps = 1;
  r->firstFilterOptions.integration_size_x = 3;
  r->firstFilterOptions.integration_size_y = 3;
  r->firstFilterOptions.integration_size_z = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->FirstFilter(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.compare(0, 18, "Start to filter\n1\n"), 0);
  EXPECT_NE(out.find("\n2\n3\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 3), "\n3\n");
  EXPECT_EQ(r->state, 3);
  EXPECT_EQ(r->filteredOwned, 1);
  // Smoothing narrows the spread of the noise in the background.
  double before = 0, after = 0;
  for (int x = 2; x < 22; ++x) {
    before += std::fabs((*r->transformed)(x, 3, 6) - (*r->transformed)(x, 4, 6));
    after += std::fabs((*r->filtered)(x, 3, 6) - (*r->filtered)(x, 4, 6));
  }
  EXPECT_LT(after, before);
}

// Every image stage switched on, on a noisy stack, and then the tree.
TEST(ReconstructionImage, NoisyStackThroughEveryStageReachesATree) {
  InTestDir dir;
  std::unique_ptr<DataCube> cube = NewCube(64, 64, 24);
  PaintBall(*cube, 20, 24, 12, 5, 0.8f);
  PaintRod(*cube, {20, 24, 12, 58, 24, 12, 1.6}, 0.8f);
  PaintRod(*cube, {20, 24, 12, 20, 60, 12, 1.6}, 0.8f);
  AddNoise(*cube, 0.15f, 11);
  for (int i = 0; i < cube->NrOfElements(); ++i) cube->data[i] *= 200.0f;
  std::unique_ptr<Reconstruction> r = Loaded(*cube, "noisy.nih");
  r->transformOptions.bypass = 0;
  r->transformOptions.upperThreshold = 200.0;
  RecFilterOptions filter;
  filter.bypass = 0;
  filter.time_steps = 1;
  filter.integration_size_x = 3;
  filter.integration_size_y = 3;
  filter.integration_size_z = 3;
  r->firstFilterOptions = filter;
  r->secondFilterOptions = filter;
  r->firstSegmentationOptions.bypass = 0;
  r->firstSegmentationOptions.method = 0;
  r->firstSegmentationOptions.absHigh = 0.45;
  r->secondSegmentationOptions.bypass = 0;
  r->secondSegmentationOptions.method = 0;
  r->secondSegmentationOptions.absHigh = 0.5;
  r->preProcessOptions.bypass = 0;
  r->preProcessOptions.boundaryWidth = 1;
  r->treeGenerationOptions.bodyPosition[1] = 20;
  r->treeGenerationOptions.bodyPosition[2] = 24;
  r->treeGenerationOptions.bodyPosition[3] = 12;
  r->treeGenerationOptions.writeDX = 0;
  ExpectStagesThroughPreProcess(*r);
  const DataCube* owned[] = {r->transformed, r->filtered, r->segmented, r->filteredsegmented,
                             r->final, r->preprocessed};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < i; ++j) EXPECT_NE(owned[i], owned[j]);
  }
  EXPECT_EQ(r->TreeGenerationDetectTerminations(), 0);
  EXPECT_EQ(r->TreeGenerationCreateNervecell(), 0);
  EXPECT_EQ(r->state, 9);
  ASSERT_NE(r->AccsessCellBody(), nullptr);
  EXPECT_GE(r->multiCompartmentList->Finest()->buttonCompList.size(), 2u);
  // The tree reaches out along both rods.
  EXPECT_EQ((*r->nervecellPlot)(50, 24, 12), 1.0f);
  EXPECT_EQ((*r->nervecellPlot)(20, 52, 12), 1.0f);
}

}  // namespace
