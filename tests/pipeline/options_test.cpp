#include "pipeline/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct HelpCase {
  const char* name;
  const Options* block;
  const char* help;
};

TEST(Options, FreshBlocksCarryTheirDefaultsAndHelpTexts) {
  LoadingOptions loading;
  TransformOptions transform;
  RecFilterOptions filter;
  SegmentationOptions segmentation;
  PreProcessOptions preProcess;
  PostProcessOptions postProcess;
  TreeGenerationOptions tree;

  const HelpCase cases[] = {
      {"loading", &loading,
       "Press the button Load to open a data stack.\nPossible Fileformats: .zpx .nih .xml"},
      {"transform", &transform,
       "Hint: for most two photon images a upper threshold of 100 is usefull."},
      {"filter", &filter,
       "In most cases just press the \"Filer\" button to proceed(the filter needs 1h of time!).\n"
       "To make the filter stonger use more time steps, \n"
       "To detect smaller structures reduce integration size."},
      {"segmentation", &segmentation,
       "Use \"Local meanvalue and neigbours\" as primary segmentation algorithm \n"
       "and \"Global threshsholdig\" as second."},
      {"pre-process", &preProcess,
       "Set four marks to erase the pipet.\n"
       "(to set a mark press the left mouse button and the shift key)"},
      {"post-process", &postProcess, "Postprocess help message"},
      {"tree", &tree,
       "Set a mark at the cellbody by pressing the left mouse button and the shift key.\n"
       " To remove the mark press the mouse button and the Control key."},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.block->help, c.help);
  }

  EXPECT_EQ(loading.bypass, 0);
  EXPECT_EQ(loading.fileType, FILETYPE_TESTCUBE);
  EXPECT_EQ(loading.channel, 1);
  EXPECT_EQ(loading.crop, 0);
  EXPECT_EQ(transform.bypass, 1);
  EXPECT_EQ(transform.lowerThreshold, 0.0);
  EXPECT_EQ(transform.upperThreshold, 255.0);
  EXPECT_EQ(filter.bypass, 1);
  EXPECT_EQ(filter.filterLevel, -1);
  EXPECT_EQ(filter.time_steps, FilterOptions().time_steps);
  EXPECT_EQ(segmentation.bypass, 1);
  EXPECT_EQ(segmentation.method, 1);
  EXPECT_EQ(segmentation.eps, 0.01);
  EXPECT_EQ(segmentation.absHigh, 0.3);
  EXPECT_EQ(segmentation.absLow, 0.02);
  EXPECT_EQ(preProcess.bypass, 1);
  EXPECT_EQ(preProcess.deleteBoundary, 1);
  EXPECT_EQ(preProcess.deletePipette, 0);
  EXPECT_EQ(preProcess.boundaryWidth, 4);
  EXPECT_EQ(preProcess.conePoint1.length, 3);
  EXPECT_EQ(preProcess.mark4.length, 3);
  EXPECT_EQ(postProcess.bypass, 0);
  EXPECT_EQ(tree.bypass, 0);
  EXPECT_EQ(tree.writeDX, 1);
  EXPECT_EQ(tree.writeHoc, 1);
  EXPECT_STREQ(tree.dxBaseName, "DXTestOutput");
  EXPECT_STREQ(tree.hocFileName, "TestHocfile.hoc");
  EXPECT_EQ(tree.bodyPosition[1], 64);
  EXPECT_EQ(tree.bodyPosition[2], 40);
  EXPECT_EQ(tree.bodyPosition[3], 55);
  EXPECT_EQ(tree.minLengthOfDendrite, 5.0);
  EXPECT_EQ(tree.minDistanceFromBody, 30.0);
  EXPECT_EQ(tree.level, 5);
  EXPECT_EQ(tree.threshold, 0.05);
}

TEST(Options, AssignmentCopiesFieldsButNeitherHelpText) {
  SegmentationOptions source;
  SegmentationOptions target;
  source.method = 0;
  source.absHigh = 0.7;
  std::strcpy(source.help, "changed source help");
  EXPECT_EQ(target = source, 0);
  EXPECT_EQ(target.method, 0);
  EXPECT_EQ(target.absHigh, 0.7);
  EXPECT_STREQ(target.help, SegmentationOptions().help);
  EXPECT_STREQ(source.help, "changed source help");

  TransformOptions t1;
  TransformOptions t2;
  t1.bypass = 0;
  t1.upperThreshold = 100.0;
  t2 = t1;
  EXPECT_EQ(t2.bypass, 0);
  EXPECT_EQ(t2.upperThreshold, 100.0);
  EXPECT_STREQ(t1.help, TransformOptions().help);

  RecFilterOptions f1;
  RecFilterOptions f2;
  f1.bypass = 0;
  f1.time_steps = 1;
  f1.tau = 0.5f;
  f1.filterLevel = 3;
  f2 = f1;
  EXPECT_EQ(f2.bypass, 0);
  EXPECT_EQ(f2.time_steps, 1);
  EXPECT_EQ(f2.tau, 0.5f);
  EXPECT_EQ(f2.filterLevel, 3);
}

TEST(Options, VectorsAndNamesAreCopiedElementByElement) {
  PreProcessOptions p1;
  PreProcessOptions p2;
  p1.conePoint1[1] = 1.5;
  p1.conePoint2[3] = 7.0;
  p1.mark2[2] = 9;
  p1.deletePipette = 1;
  p1.boundaryWidth = 2;
  p2 = p1;
  EXPECT_EQ(p2.conePoint1[1], 1.5);
  EXPECT_EQ(p2.conePoint2[3], 7.0);
  EXPECT_EQ(p2.mark2[2], 9);
  EXPECT_EQ(p2.deletePipette, 1);
  EXPECT_EQ(p2.boundaryWidth, 2);
  p1.conePoint1[1] = 2.5;  // the copy does not share storage
  EXPECT_EQ(p2.conePoint1[1], 1.5);

  TreeGenerationOptions t1;
  TreeGenerationOptions t2;
  t1.bodyPosition[1] = 5;
  t1.bodyPosition[2] = 6;
  t1.bodyPosition[3] = 7;
  std::strcpy(t1.hocFileName, "cell%s%n.hoc");
  std::strcpy(t1.dxBaseName, "base");
  t1.writeHoc = 0;
  t1.threshold = 0.25;
  t2 = t1;
  EXPECT_EQ(t2.bodyPosition[1], 5);
  EXPECT_EQ(t2.bodyPosition[3], 7);
  EXPECT_STREQ(t2.hocFileName, "cell%s%n.hoc");
  EXPECT_STREQ(t2.dxBaseName, "base");
  EXPECT_EQ(t2.writeHoc, 0);
  EXPECT_EQ(t2.threshold, 0.25);
}

TEST(Options, LongFileNamesAreCutTo99Characters) {
  LoadingOptions source;
  LoadingOptions target;
  CopyOptionName(source.fileName, std::string(150, 'a').c_str());
  EXPECT_EQ(std::string(source.fileName), std::string(99, 'a'));
  source.fileType = FILETYPE_ZPX;
  source.firstFile = 3;
  source.lastFile = 8;
  source.channel = 2;
  source.crop = 1;
  target = source;
  EXPECT_EQ(std::string(target.fileName), std::string(99, 'a'));
  EXPECT_EQ(target.fileType, FILETYPE_ZPX);
  EXPECT_EQ(target.firstFile, 3);
  EXPECT_EQ(target.lastFile, 8);
  EXPECT_EQ(target.channel, 2);
  EXPECT_EQ(target.crop, 1);
}

TEST(Options, LoadingCopyConstructorCopiesAndSaysSo) {
  LoadingOptions source;
  std::strcpy(source.fileName, "series.%03d.zpx");
  source.fileType = FILETYPE_NIH;
  testing::internal::CaptureStdout();
  LoadingOptions copy(source);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Called Coppy Constructor\n");
  EXPECT_STREQ(copy.fileName, "series.%03d.zpx");
  EXPECT_EQ(copy.fileType, FILETYPE_NIH);
  EXPECT_STREQ(copy.help, source.help);
}

}  // namespace
