#include "filter/transform.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/support/cubes.h"

namespace {

std::vector<int> gProgress;
int Record(int p) {
  gProgress.push_back(p);
  return 0;
}

}  // namespace

TEST(Transform, AutoScaleMapsOntoZeroToOne) {
  DataCube* c = MakeCube(3, 1, 1);
  c->data[0] = 2;
  c->data[1] = 4;
  c->data[2] = 6;
  Transform t(c);
  EXPECT_EQ(t.AutoScaleData(), 0);
  EXPECT_EQ(c->data[0], 0.0f);
  EXPECT_EQ(c->data[1], 0.5f);
  EXPECT_EQ(c->data[2], 1.0f);
  delete c;
}

TEST(Transform, AutoScaleOfConstantCubeGivesZeros) {
  DataCube* c = MakeCube(2, 2, 2);
  c->SetAll(3);
  Transform t(c);
  EXPECT_EQ(t.AutoScaleData(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->data[i], 0.0f);
  delete c;
}

TEST(Transform, ThresholdsLeaveTheThresholdItself) {
  struct ClipCase {
    const char* name;
    bool lowSide;
    double threshold, value;
    float voxel, expected;
  };
  const ClipCase kCases[] = {
      {"low: equal stays", true, 0.25, 0, 0.25f, 0.25f},
      {"low: below goes", true, 0.25, 0, 0.125f, 0.0f},
      {"low: above stays", true, 0.25, 0, 0.5f, 0.5f},
      {"high: equal stays", false, 0.5, 1, 0.5f, 0.5f},
      {"high: above goes", false, 0.5, 1, 0.625f, 1.0f},
      {"low: float 0.1 lies above double 0.1", true, 0.1, 0, 0.1f, 0.1f},
      {"high: float 0.1 lies above double 0.1", false, 0.1, 1, 0.1f, 1.0f},
  };
  for (const ClipCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(1, 1, 1);
    c->data[0] = k.voxel;
    Transform t(c);
    EXPECT_EQ(k.lowSide ? t.ThresholdDataLow(k.threshold, k.value)
                        : t.ThresholdDataHigh(k.threshold, k.value),
              0);
    EXPECT_EQ(c->data[0], k.expected);
    delete c;
  }
}

TEST(Transform, ValueOperations) {
  DataCube* c = MakeCube(2, 1, 1);
  c->data[0] = 1.5f;
  c->data[1] = -2;
  Transform t(c);
  t.ScaleData(2);
  EXPECT_EQ(c->data[0], 3.0f);
  EXPECT_EQ(c->data[1], -4.0f);
  t.addScalar(0.5);
  EXPECT_EQ(c->data[0], 3.5f);
  EXPECT_EQ(c->data[1], -3.5f);
  testing::internal::CaptureStdout();
  t.Potentiate(2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "negative value in DataCube!\n");
  EXPECT_EQ(c->data[0], 12.25f);
  EXPECT_EQ(c->data[1], 0.0f);
  delete c;
}

TEST(Transform, SliceOperationsRefuseTwoDimensionalCubes) {
  DataCube c(2);
  c.size[1] = 2;
  c.size[2] = 2;
  c.MallocCube();
  c.SetAll(1);
  Transform t(&c);
  EXPECT_EQ(t.addScalar(0, 1.0), 5001);
  EXPECT_EQ(t.eqalMeanValueRespZ(), 5001);
  EXPECT_EQ(t.eqalMaxValueRespZ(), 5001);
  EXPECT_EQ(t.eqalMinValueRespZ(), 5001);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.data[i], 1.0f);
}

TEST(Transform, AddScalarToSliceOutsideTheCubeChangesNothing) {
  DataCube* c = MakeCube(2, 2, 2);
  Transform t(c);
  EXPECT_EQ(t.addScalar(2, 1.0), 5001);
  EXPECT_EQ(t.addScalar(-1, 1.0), 5001);
  EXPECT_EQ(t.addScalar(1, 1.0), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->data[i], i < 4 ? 0.0f : 1.0f);
  delete c;
}

TEST(Transform, EqualisingShiftsEverySlice) {
  // Slices (1, 3) and (5, 9): whole-cube mean 4.5, max 9, min 1.
  struct EqualCase {
    const char* name;
    int (Transform::*op)();
    float expected[4];
  };
  const EqualCase kCases[] = {
      {"mean", &Transform::eqalMeanValueRespZ, {3.5f, 5.5f, 2.5f, 6.5f}},
      {"max", &Transform::eqalMaxValueRespZ, {7, 9, 5, 9}},
      {"min", &Transform::eqalMinValueRespZ, {1, 3, 1, 5}},
  };
  for (const EqualCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(2, 1, 2, 3, -2, 8);
    const float v[4] = {1, 3, 5, 9};
    for (int i = 0; i < 4; ++i) c->data[i] = v[i];
    Transform t(c);
    EXPECT_EQ((t.*k.op)(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->data[i], k.expected[i]) << i;
    delete c;
  }
}

TEST(Transform, NeighbourMemberReadsZeroForUnknownIndex) {
  DataCube* c = MakeCube(3, 3, 3);
  for (int i = 0; i < 27; ++i) c->data[i] = static_cast<float>(i + 1);
  Transform t(c);
  EXPECT_EQ(t.GetNeigbourOfVoxelNr(9, Vec(1, 1, 1)), 14.0f);
  EXPECT_EQ(t.GetNeigbourOfVoxelNr(26, Vec(1, 1, 1)), 5.0f);
  EXPECT_EQ(t.GetNeigbourOfVoxelNr(27, Vec(1, 1, 1)), 0.0f);
  EXPECT_EQ(t.GetNeigbourOfVoxelNr(26, Vec(1, 1, 0)), 0.0f);
  delete c;
}

// A 7-cube around (3, 3, 3): the 5 x 5 box in slice 3 sums to 25 * 0.125,
// the in-slice neighbours stay below 0.1875; the slices 2 and 4 hold the
// neighbours that decide.
class CheckVoxelTest : public testing::Test {
 protected:
  void SetUp() override {
    c = MakeCube(7, 7, 7);
    for (int y = 1; y <= 5; ++y)
      for (int x = 1; x <= 5; ++x) (*c)(x, y, 3) = 0.125f;
    (*c)(1, 1, 3) = 0;
    (*c)(3, 3, 3) = 0.25f;
  }
  void TearDown() override { delete c; }
  DataCube* c = nullptr;
};

TEST_F(CheckVoxelTest, TwoBrightNeighboursMakeStructure) {
  (*c)(3, 3, 4) = 0.5f;
  (*c)(2, 2, 2) = 0.5f;
  Transform t(c);
  t.low = 0.0625;
  t.high = 0.25;
  t.eps = 0.0625;
  EXPECT_EQ(t.CheckVoxel(3, 3, 3), 0.65);
}

TEST_F(CheckVoxelTest, OneBrightNeighbourIsNotEnough) {
  (*c)(3, 3, 4) = 0.5f;
  Transform t(c);
  t.low = 0.0625;
  t.high = 0.25;
  t.eps = 0.0625;
  EXPECT_EQ(t.CheckVoxel(3, 3, 3), 0.0);
}

TEST_F(CheckVoxelTest, BoundsDecideBeforeTheNeighbours) {
  Transform t(c);
  t.eps = 0.0625;
  t.low = 0.25;  // equal to the voxel: not cut by the lower test
  t.high = 0.5;
  (*c)(3, 3, 4) = 0.5f;
  (*c)(2, 2, 2) = 0.5f;
  EXPECT_EQ(t.CheckVoxel(3, 3, 3), 0.65);
  t.low = 0.0;
  t.high = 0.125;  // voxel above: 1 whatever the neighbours hold
  (*c)(3, 3, 4) = 0;
  (*c)(2, 2, 2) = 0;
  EXPECT_EQ(t.CheckVoxel(3, 3, 3), 1.0);
  t.low = 0.375;
  t.high = 1;
  EXPECT_EQ(t.CheckVoxel(3, 3, 3), 0.0);
}

TEST(Transform, StructuralThresholdingKeepsAMarginAndReportsProgress) {
  DataCube* c = MakeCube(10, 10, 10, -20, 5, 300);
  c->SetAll(0.9f);
  DataCube out(*c);
  out.SetAll(7);
  gProgress.clear();
  Transform t(c, &Record);
  EXPECT_EQ(t.StructuralThresholding(0.1, 0.5, 0.01, &out), 0);
  EXPECT_EQ(gProgress, (std::vector<int>{42, 57, 71, 85}));
  EXPECT_EQ(t.low, 0.1);
  EXPECT_EQ(t.high, 0.5);
  EXPECT_EQ(t.eps, 0.01);
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inner = x >= 3 && x <= 6 && y >= 3 && y <= 6 && z >= 3 && z <= 6;
        ASSERT_EQ(out(x, y, z), inner ? 1.0f : 0.0f) << x << ',' << y << ',' << z;
      }
  delete c;
}

TEST(Transform, StructuralThresholdingOfThinCubeGivesZerosWithoutProgress) {
  DataCube* c = MakeCube(6, 20, 20);
  c->SetAll(0.9f);
  DataCube out(*c);
  out.SetAll(7);
  gProgress.clear();
  Transform t(c, &Record);
  EXPECT_EQ(t.StructuralThresholding(0.1, 0.5, 0.01, &out), 0);
  EXPECT_EQ(out.maxValue(), 0.0f);
  EXPECT_EQ(out.minValue(), 0.0f);
  // z from 3 to 16 still runs, but no voxel row is wide enough.
  EXPECT_EQ(gProgress.size(), 14u);
  delete c;
}

TEST(Transform, StructuralThresholdingFormsAgree) {
  DataCube* c = MakeCube(12, 11, 9, 4, -6, 0);
  unsigned s = 5;
  for (int i = 0; i < c->NrOfElements(); ++i) {
    s = s * 1103515245u + 12345u;
    c->data[i] = static_cast<float>((s >> 16) % 17) / 16.0f;
  }
  DataCube out(*c);
  Transform t(c);
  ASSERT_EQ(t.StructuralThresholding(0.2, 0.8, 0.05, &out), 0);
  DataCube* made = nullptr;
  ASSERT_EQ(t.StructuralThresholding(0.2, 0.8, 0.05, &made), 0);
  ASSERT_NE(made, nullptr);
  int structure = 0;
  for (int i = 0; i < c->NrOfElements(); ++i) {
    ASSERT_EQ(made->data[i], out.data[i]) << i;
    if (out.data[i] == 0.65f) ++structure;
  }
  EXPECT_GT(structure, 0);
  delete made;
  delete c;
}

TEST(Transform, StructuralThresholding2DReachesTheFaces) {
  DataCube* c = MakeCube(4, 10, 2);
  (*c)(0, 0, 0) = 1;
  DataCube out(*c);
  gProgress.clear();
  Transform t(c, &Record);
  EXPECT_EQ(t.StructuralThresholding2D(0.1, 0.5, 0.01, &out), 0);
  EXPECT_EQ(out(0, 0, 0), 1.0f);
  std::vector<int> rows;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 10; ++y) rows.push_back(10 * y);
  EXPECT_EQ(gProgress, rows);
  delete c;
}

TEST(Transform, ThresholdingsRefuseAMisshapenOutput) {
  DataCube* c = MakeCube(8, 8, 8);
  c->SetAll(1);
  DataCube* small = MakeCube(8, 8, 7);
  small->SetAll(5);
  Transform t(c);
  EXPECT_EQ(t.StructuralThresholding(0, 0.5, 0, small), 5001);
  EXPECT_EQ(t.StructuralThresholding2D(0, 0.5, 0, small), 5001);
  EXPECT_EQ(t.GlobalThresholding(0.5, small), 5001);
  EXPECT_EQ(t.StructuralThresholding(0, 0.5, 0, static_cast<DataCube*>(nullptr)), 5001);
  EXPECT_EQ(small->minValue(), 5.0f);
  delete small;
  delete c;
}

TEST(Transform, GlobalThresholdingCoversTheCubeWhateverItsStart) {
  const int kStarts[][3] = {{0, 0, 0}, {3, 2, 1}, {-4, -9, -2}, {100, 0, -100}};
  for (const auto& st : kStarts) {
    SCOPED_TRACE(st[0]);
    DataCube* c = MakeCube(5, 4, 3, st[0], st[1], st[2]);
    for (int i = 0; i < c->NrOfElements(); ++i) c->data[i] = (i % 4) * 0.125f;
    DataCube out(*c);
    out.SetAll(7);
    Transform t(c);
    EXPECT_EQ(t.GlobalThresholding(0.125, &out), 0);
    for (int i = 0; i < c->NrOfElements(); ++i)
      ASSERT_EQ(out.data[i], (i % 4) >= 2 ? 1.0f : 0.0f) << i;
    delete c;
  }
}

TEST(Transform, DeleteConeRemovesThePipette) {
  DataCube* c = MakeCube(20, 20, 15);
  c->SetAll(1);
  Transform t(c);
  Vector<double> p1 = VecD(10, 10, 0);
  EXPECT_EQ(t.deleteCone(p1, 2, VecD(10, 10, 10), 4), 0);
  EXPECT_EQ((*c)(10, 11, 0), 0.0f);
  EXPECT_EQ((*c)(10, 13, 0), 1.0f);
  EXPECT_EQ((*c)(10, 13, 10), 0.0f);
  EXPECT_EQ((*c)(10, 10, 10), 0.0f);
  EXPECT_EQ((*c)(10, 10, 11), 1.0f);
  EXPECT_EQ((*c)(0, 0, 5), 1.0f);
  delete c;
}

TEST(Transform, DeleteConeWithEqualPointsChangesNothing) {
  DataCube* c = MakeCube(8, 8, 8);
  c->SetAll(1);
  Transform t(c);
  Vector<double> p1 = VecD(4, 4, 4);
  EXPECT_EQ(t.deleteCone(p1, 3, VecD(4, 4, 4), 3), 0);
  EXPECT_EQ(c->minValue(), 1.0f);
  delete c;
}

TEST(Transform, DeleteBoundaryClearsTheFaces) {
  struct BorderCase {
    const char* name;
    int width;
    int start[3];
    std::vector<int> clearedX, clearedYZ;
  };
  const BorderCase kCases[] = {
      {"width 2", 2, {0, 0, 0}, {0, 1, 2, 3, 4, 9}, {0, 1, 9}},
      {"width 0", 0, {0, 0, 0}, {0, 1, 2}, {}},
      {"width 2, start not 0", 2, {7, -5, 3}, {0, 1, 2, 3, 4, 9}, {0, 1, 9}},
  };
  for (const BorderCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(10, 10, 10, k.start[0], k.start[1], k.start[2]);
    c->SetAll(1);
    Transform t(c);
    EXPECT_EQ(t.deleteBoudary(k.width), 0);
    auto in = [](const std::vector<int>& v, int i) {
      for (int e : v)
        if (e == i) return true;
      return false;
    };
    for (int z = 0; z < 10; ++z)
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool cleared = in(k.clearedX, x) || in(k.clearedYZ, y) || in(k.clearedYZ, z);
          ASSERT_EQ((*c)(x, y, z), cleared ? 0.0f : 1.0f) << x << ',' << y << ',' << z;
        }
    delete c;
  }
}

TEST(Transform, MaxIntensityProjection) {
  DataCube* c = MakeCube(2, 2, 4, -1, -1, -1);
  for (int i = 0; i < 16; ++i) c->data[i] = static_cast<float>((i * 7) % 11);
  {
    SCOPED_TRACE("axis 3, half-width 1: the larger of the voxel and the one below");
    DataCube out(*c);
    gProgress.clear();
    Transform t(c, &Record);
    EXPECT_EQ(t.maxIntensityProjection(3, 1, &out), 0);
    EXPECT_EQ(gProgress, (std::vector<int>{0, 25, 50, 75}));
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          const float below = z > 0 ? (*c)(x, y, z - 1) : 0.0f;
          EXPECT_EQ(out(x, y, z), std::max((*c)(x, y, z), below));
        }
  }
  {
    SCOPED_TRACE("half-width 0 copies");
    DataCube out(*c);
    Transform t(c);
    EXPECT_EQ(t.maxIntensityProjection(1, 0, &out), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out.data[i], c->data[i]);
  }
  {
    SCOPED_TRACE("unknown axis does nothing");
    DataCube out(*c);
    out.SetAll(-1);
    Transform t(c);
    EXPECT_EQ(t.maxIntensityProjection(4, 1, &out), 0);
    EXPECT_EQ(out.maxValue(), -1.0f);
  }
  delete c;
}

TEST(Transform, StreamOutput) {
  DataCube* c = MakeCube(1, 1, 1);
  Transform t(c);
  std::ostringstream os;
  os << t;
  EXPECT_EQ(os.str(), "Transform\n");
  delete c;
}
