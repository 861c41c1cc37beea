#include "segmentation/segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/transform.h"
#include "tests/support/cubes.h"

namespace {

float InBin(int i) { return (i + 0.5f) / 100.0f; }

void FillRandomLevels(DataCube* c, unsigned seed) {
  unsigned s = seed;
  for (int i = 0; i < c->NrOfElements(); ++i) {
    s = s * 1103515245u + 12345u;
    c->data[i] = static_cast<float>((s >> 16) % 17) / 16.0f;
  }
}

std::vector<int> gProgress;
int Record(int p) {
  gProgress.push_back(p);
  return 0;
}

// Runs an Otsu method with its banner swallowed.
int Quiet(Segmentation& s, int (Segmentation::*method)()) {
  testing::internal::CaptureStdout();
  const int code = (s.*method)();
  testing::internal::GetCapturedStdout();
  return code;
}

}  // namespace

TEST(Segmentation, GlobalThresholdCoversTheCubeWhateverItsStart) {
  const int kStarts[][3] = {{0, 0, 0}, {4, 1, 2}, {-6, -2, -9}};
  for (const auto& st : kStarts) {
    SCOPED_TRACE(st[0]);
    DataCube* in = MakeCube(3, 2, 3, st[0], st[1], st[2]);
    const float values[] = {0.25f, 0.3125f, 0.3f, 0.0f, 1.0f, 0.2f};
    for (int i = 0; i < in->NrOfElements(); ++i) in->data[i] = values[i % 6];
    DataCube out(*in);
    out.SetAll(7);
    gProgress.clear();
    Segmentation s(in, &out, &Record);
    EXPECT_EQ(s.SegmentateByGlobalThresholding(0.25), 0);
    EXPECT_EQ(gProgress, (std::vector<int>{0, 33, 66}));
    for (int i = 0; i < in->NrOfElements(); ++i) {
      const bool above = i % 6 == 1 || i % 6 == 2 || i % 6 == 4;
      ASSERT_EQ(out.data[i], above ? 1.0f : 0.0f) << i;
    }
    delete in;
  }
  {
    SCOPED_TRACE("float 0.3 lies above double 0.3");
    DataCube* in = MakeCube(1, 1, 1);
    in->data[0] = 0.3f;
    DataCube out(*in);
    Segmentation s(in, &out);
    EXPECT_EQ(s.SegmentateByGlobalThresholding(0.3), 0);
    EXPECT_EQ(out.data[0], 1.0f);
    delete in;
  }
}

TEST(Segmentation, StructuralMethodOnSevenCubeTestsOneVoxel) {
  DataCube* in = MakeCube(7, 7, 7, 2, -3, 40);
  in->SetAll(0.9f);
  DataCube out(*in);
  out.SetAll(5);
  gProgress.clear();
  Segmentation s(in, &out, &Record);
  EXPECT_EQ(s.SegmentateByStructuralThresholding(0.1, 0.5, 0.01), 0);
  EXPECT_EQ(gProgress, (std::vector<int>{75}));
  for (int z = 0; z < 7; ++z)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(out(x, y, z), x == 3 && y == 3 && z == 3 ? 1.0f : 0.0f);
  delete in;
}

TEST(Segmentation, StructuralMethodMatchesTheTransform) {
  DataCube* in = MakeCube(14, 12, 10, -1, 8, 3);
  FillRandomLevels(in, 99);
  DataCube out(*in);
  DataCube expected(*in);
  Segmentation s(in, &out);
  ASSERT_EQ(s.SegmentateByStructuralThresholding(0.2, 0.8, 0.05), 0);
  Transform t(in);
  ASSERT_EQ(t.StructuralThresholding(0.2, 0.8, 0.05, &expected), 0);
  for (int i = 0; i < in->NrOfElements(); ++i) ASSERT_EQ(out.data[i], expected.data[i]) << i;
  EXPECT_EQ(s.CheckVoxel(5, 5, 5), t.CheckVoxel(5, 5, 5));
  delete in;
}

// x = 18 of a 19-voxel axis is a sample point that no window counts, so it
// can hold test voxels without moving the field.
TEST(Segmentation, OtsuMethodComparesWithTheField) {
  DataCube* in = MakeCube(19, 7, 7);
  Fill(in, [](int x, int, int) { return x % 2 ? 0.6f : 0.2f; });
  (*in)(18, 0, 0) = 0.21f;
  (*in)(18, 3, 0) = std::nextafter(0.21f, 0.0f);
  (*in)(18, 6, 6) = std::nanf("");
  DataCube out(*in);
  out.SetAll(7);
  Segmentation s(in, &out);
  ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
  ASSERT_EQ((*s.getOtsuCube())(18, 0, 0), 0.21f);
  EXPECT_EQ(out(18, 0, 0), 1.0f);
  EXPECT_EQ(out(18, 3, 0), 0.0f);
  EXPECT_EQ(out(1, 2, 3), 1.0f);
  EXPECT_EQ(out(2, 2, 3), 0.0f);
  // Neither below nor at or above its threshold.
  EXPECT_EQ(out(18, 6, 6), 7.0f);
  delete in;
}

TEST(Segmentation, OtsuMethodWithZeroFieldMarksEverything) {
  DataCube* in = MakeCube(13, 7, 7);
  Fill(in, [](int x, int, int) { return x % 2 ? InBin(99) : InBin(84); });
  DataCube out(*in);
  Segmentation s(in, &out);
  ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
  EXPECT_EQ(s.getOtsuCube()->maxValue(), 0.0f);
  EXPECT_EQ(out.minValue(), 1.0f);
  delete in;
}

TEST(Segmentation, DividingMethod) {
  {
    SCOPED_TRACE("input over a field of 0.25");
    DataCube* in = MakeCube(19, 7, 7);
    Fill(in, [](int x, int, int) { return x % 2 ? InBin(60) : InBin(24); });
    (*in)(18, 3, 3) = 0.5f;
    DataCube out(*in);
    Segmentation s(in, &out);
    ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuDevidingThroughTheThreshold), 0);
    ASSERT_EQ((*s.getOtsuCube())(18, 3, 3), 0.25f);
    EXPECT_EQ(out(18, 3, 3), 2.0f);
    delete in;
  }
  {
    SCOPED_TRACE("a field of 0 gives 0");
    DataCube* in = MakeCube(13, 7, 7);
    Fill(in, [](int x, int, int) { return x % 2 ? InBin(99) : InBin(84); });
    DataCube out(*in);
    out.SetAll(3);
    Segmentation s(in, &out);
    ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuDevidingThroughTheThreshold), 0);
    EXPECT_EQ(out.maxValue(), 0.0f);
    delete in;
  }
}

TEST(Segmentation, OtsuProgressRunsThroughFieldThenVoxels) {
  DataCube* in = MakeCube(20, 7, 7);
  in->SetAll(0.5f);
  DataCube out(*in);
  gProgress.clear();
  Segmentation s(in, &out, &Record);
  ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
  std::vector<int> expected = {-15, 0, 15, 30, 45, 60, 75};
  for (int x = 0; x < 20; ++x) expected.push_back(5 * x);
  EXPECT_EQ(gProgress, expected);
  delete in;
}

TEST(Segmentation, OtsuMethodsIgnoreTheStart) {
  DataCube* base = MakeCube(16, 10, 8);
  FillRandomLevels(base, 4);
  DataCube reference(*base);
  {
    Segmentation s(base, &reference);
    ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
  }
  const int kStarts[][3] = {{3, 3, 3}, {-10, -1, -7}};
  for (const auto& st : kStarts) {
    SCOPED_TRACE(st[0]);
    DataCube* in = MakeCube(16, 10, 8, st[0], st[1], st[2]);
    *in = *base;
    DataCube out(*in);
    Segmentation s(in, &out);
    ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
    for (int i = 0; i < in->NrOfElements(); ++i) ASSERT_EQ(out.data[i], reference.data[i]) << i;
    delete in;
  }
  delete base;
}

TEST(Segmentation, FailuresReportTheirCodeAndLeaveTheOutput) {
  struct FailCase {
    const char* name;
    int in[3];
    int out[3];
  };
  const FailCase kCases[] = {
      {"input too thin for the window", {6, 20, 20}, {6, 20, 20}},
      {"thin in z", {20, 20, 5}, {20, 20, 5}},
      {"output of another size", {10, 10, 10}, {10, 10, 9}},
  };
  for (const FailCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* in = MakeCube(k.in[0], k.in[1], k.in[2]);
    in->SetAll(0.5f);
    DataCube* out = MakeCube(k.out[0], k.out[1], k.out[2]);
    out->SetAll(7);
    Segmentation s(in, out);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 1);
    EXPECT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuDevidingThroughTheThreshold), 1);
    const bool misshapen = k.in[2] != k.out[2];
    EXPECT_EQ(s.SegmentateByGlobalThresholding(0.1), misshapen ? 1 : 0);
    EXPECT_EQ(s.SegmentateByStructuralThresholding(0.1, 0.9, 0), misshapen ? 1 : 0);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    if (misshapen) {
      EXPECT_EQ(out->minValue(), 7.0f);
    }
    delete out;
    delete in;
  }
}

TEST(Segmentation, WindowConstructorSetsTheField) {
  DataCube* in = MakeCube(9, 9, 9);
  Fill(in, [](int x, int, int) { return x % 2 ? 0.7f : 0.3f; });
  DataCube out(*in);
  Segmentation s(Vec(4, 4, 4), in, 50, &out, 0.2, 0.9, 2.0);
  EXPECT_EQ(s.window[1], 4);
  EXPECT_EQ(s.bins, 50);
  EXPECT_EQ(s.lowerLimit, 0.2);
  EXPECT_EQ(s.upperLimit, 0.9);
  EXPECT_EQ(s.minVariance, 2.0);
  ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
  // Index 15 of 50 holds 0.3, index 35 holds 0.7: the split after 15.
  EXPECT_EQ((*s.getOtsuCube())(0, 0, 0), 16 / 50.0f);
  EXPECT_EQ(out(0, 0, 0), 0.0f);
  EXPECT_EQ(out(1, 0, 0), 1.0f);
  delete in;
}
