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
  EXPECT_EQ(loading.unusedFlag, 0);
  EXPECT_EQ(loading.firstFile, 0);
  EXPECT_EQ(loading.lastFile, 0);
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
  EXPECT_EQ(preProcess.coneRadius1, 0.0);
  EXPECT_EQ(preProcess.coneRadius2, 0.0);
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
  EXPECT_EQ(tree.unusedFlag1, 1);
  EXPECT_EQ(tree.unusedFlag2, 1);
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

TEST(Options, AssignmentCopiesEveryFieldOfTheBlock) {
  LoadingOptions l1, l2;
  l1.bypass = 3;
  l1.fileType = FILETYPE_TIFF;
  CopyOptionName(l1.fileName, "stack.tif");
  l1.unusedFlag = 4;
  l1.firstFile = 5;
  l1.lastFile = 6;
  l1.channel = 2;
  l1.crop = 1;
  l2 = l1;
  EXPECT_EQ(l2.bypass, 3);
  EXPECT_EQ(l2.fileType, FILETYPE_TIFF);
  EXPECT_STREQ(l2.fileName, "stack.tif");
  EXPECT_EQ(l2.unusedFlag, 4);
  EXPECT_EQ(l2.firstFile, 5);
  EXPECT_EQ(l2.lastFile, 6);
  EXPECT_EQ(l2.channel, 2);
  EXPECT_EQ(l2.crop, 1);

  TransformOptions t1, t2;
  t1.bypass = 0;
  t1.lowerThreshold = 12.5;
  t1.upperThreshold = 99.0;
  t2 = t1;
  EXPECT_EQ(t2.bypass, 0);
  EXPECT_EQ(t2.lowerThreshold, 12.5);
  EXPECT_EQ(t2.upperThreshold, 99.0);

  RecFilterOptions f1, f2;
  f1.bypass = 0;
  f1.tau = 0.25f;
  f1.time_steps = 7;
  f1.precision = 0.5f;
  f1.multigrid_levels = 3;
  f1.fixed_coeffs = 0;
  f1.anicoeff1 = 0.1f;
  f1.anicoeff2 = 0.2f;
  f1.anicoeff3 = 0.3f;
  f1.dependence_type = 2;
  f1.lambda = 0.7f;
  f1.geometry_type = GEOMETRY_BALL;
  f1.integration_size_x = 3;
  f1.integration_size_y = 5;
  f1.integration_size_z = 7;
  f1.ip_flag = 0;
  f1.filterLevel = 2;
  f2 = f1;
  EXPECT_EQ(f2.bypass, 0);
  EXPECT_EQ(f2.tau, 0.25f);
  EXPECT_EQ(f2.time_steps, 7);
  EXPECT_EQ(f2.precision, 0.5f);
  EXPECT_EQ(f2.multigrid_levels, 3);
  EXPECT_EQ(f2.fixed_coeffs, 0);
  EXPECT_EQ(f2.anicoeff1, 0.1f);
  EXPECT_EQ(f2.anicoeff2, 0.2f);
  EXPECT_EQ(f2.anicoeff3, 0.3f);
  EXPECT_EQ(f2.dependence_type, 2);
  EXPECT_EQ(f2.lambda, 0.7f);
  EXPECT_EQ(f2.geometry_type, GEOMETRY_BALL);
  EXPECT_EQ(f2.integration_size_x, 3);
  EXPECT_EQ(f2.integration_size_y, 5);
  EXPECT_EQ(f2.integration_size_z, 7);
  EXPECT_EQ(f2.ip_flag, 0);
  EXPECT_EQ(f2.filterLevel, 2);

  SegmentationOptions s1, s2;
  s1.bypass = 0;
  s1.method = 2;
  s1.eps = 0.5;
  s1.absHigh = 0.6;
  s1.absLow = 0.1;
  s2 = s1;
  EXPECT_EQ(s2.bypass, 0);
  EXPECT_EQ(s2.method, 2);
  EXPECT_EQ(s2.eps, 0.5);
  EXPECT_EQ(s2.absHigh, 0.6);
  EXPECT_EQ(s2.absLow, 0.1);

  PreProcessOptions p1, p2;
  p1.bypass = 0;
  p1.deleteBoundary = 0;
  p1.deletePipette = 1;
  p1.coneRadius1 = 2.5;
  p1.coneRadius2 = 8.0;
  Vector<int>* marks1[] = {&p1.mark1, &p1.mark2, &p1.mark3, &p1.mark4};
  for (int i = 1; i <= 3; ++i) {
    p1.conePoint1[i] = i + 0.5;
    p1.conePoint2[i] = 10 * i;
    for (int m = 0; m < 4; ++m) (*marks1[m])[i] = 10 * m + i;
  }
  p1.boundaryWidth = 9;
  p2 = p1;
  EXPECT_EQ(p2.bypass, 0);
  EXPECT_EQ(p2.deleteBoundary, 0);
  EXPECT_EQ(p2.deletePipette, 1);
  EXPECT_EQ(p2.coneRadius1, 2.5);
  EXPECT_EQ(p2.coneRadius2, 8.0);
  const Vector<int>* marks2[] = {&p2.mark1, &p2.mark2, &p2.mark3, &p2.mark4};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p2.conePoint1[i], i + 0.5);
    EXPECT_EQ(p2.conePoint2[i], 10.0 * i);
    for (int m = 0; m < 4; ++m) EXPECT_EQ((*marks2[m])[i], 10 * m + i) << "mark " << m + 1;
  }
  EXPECT_EQ(p2.boundaryWidth, 9);

  TreeGenerationOptions g1, g2;
  g1.bypass = 1;
  g1.writeDX = 0;
  CopyOptionName(g1.dxBaseName, "dxout");
  g1.unusedFlag1 = 6;
  g1.writeHoc = 0;
  CopyOptionName(g1.hocFileName, "cell.hoc");
  g1.bodyPosition[1] = 1;
  g1.bodyPosition[2] = 2;
  g1.bodyPosition[3] = 3;
  g1.minLengthOfDendrite = 2.5;
  g1.minDistanceFromBody = 12.0;
  g1.level = 3;
  g1.unusedFlag2 = 7;
  g1.threshold = 0.4;
  g2 = g1;
  EXPECT_EQ(g2.bypass, 1);
  EXPECT_EQ(g2.writeDX, 0);
  EXPECT_STREQ(g2.dxBaseName, "dxout");
  EXPECT_EQ(g2.unusedFlag1, 6);
  EXPECT_EQ(g2.writeHoc, 0);
  EXPECT_STREQ(g2.hocFileName, "cell.hoc");
  EXPECT_EQ(g2.bodyPosition[1], 1);
  EXPECT_EQ(g2.bodyPosition[2], 2);
  EXPECT_EQ(g2.bodyPosition[3], 3);
  EXPECT_EQ(g2.minLengthOfDendrite, 2.5);
  EXPECT_EQ(g2.minDistanceFromBody, 12.0);
  EXPECT_EQ(g2.level, 3);
  EXPECT_EQ(g2.unusedFlag2, 7);
  EXPECT_EQ(g2.threshold, 0.4);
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
