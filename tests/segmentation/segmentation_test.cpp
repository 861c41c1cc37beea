/*
 * Tests the thresholding methods of Segmentation, which turn an input cube into a mask or, for the
 * dividing method, into the quotient of input and local threshold. Small cubes with known
 * histograms fix single thresholds, and outputs preset to a value such as 7 reveal voxels that
 * were not written. The Otsu methods first compute a field of local thresholds and then visit the
 * voxels, which the recorded progress shows. PlainOtsu rebuilds that field independently, and the
 * last test compares field and mask with it exactly.
 */
#include "segmentation/segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "filter/transform.h"
#include "tests/support/cubes.h"

namespace {

// The value sits in the middle of index i, so multiplying by 100 and truncating gives i despite
// rounding: 0.245 becomes 24.5 and then 24.
float InBin(int i) { return (i + 0.5f) / 100.0f; }

void FillRandomLevels(DataCube* c, unsigned seed) {
  unsigned s = seed;
  for (int i = 0; i < c->NrOfElements(); ++i) {
    s = s * 1103515245u + 12345u;
    c->data[i] = static_cast<float>((s >> 16) % 17) / 16.0f;
  }
}

// Global because the callback is a plain function that receives nothing but the number. Entries
// pile up across runs, so a test has to clear it first.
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
    // A voxel that was not written would keep the 7. The first value equals the threshold 0.25 and
    // must give 0, since the comparison is strict.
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
    // The comparison runs in double, where 0.3f is about 0.300000012. With the threshold rounded
    // to float both would be equal and the result 0.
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
  // In 7 voxels index 3 alone has three neighbours on both sides of an axis. The other 342 voxels
  // must still be overwritten with 0.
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
  // The window of the sample at 18 is pushed back to cover 12 to 17. The counted values fall into
  // the indices 20 and 60, the first best split is 21, and the threshold becomes 0.21. The voxels
  // set below lie exactly at it, one float step under it, and at NaN.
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
  // The indices 84 and 99 split at 85, and 0.85 exceeds the upper limit, which turns the threshold
  // into 0. The values are at or above 0, so the whole mask is 1.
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
    // The indices 24 and 60 split at 25, so the field is 0.25 and the voxel of 0.5 gives 0.5 /
    // 0.25 = 2.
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
  // The field pass reports at the seven sample positions x = 0, 3, up to 18 with 100 * (x - 3) /
  // 20, so it begins at -15 and ends at 75. The voxel pass starts again at 0 with 100 * x / 20. A
  // receiver has to accept a negative value and a fall back to 0.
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
  // A window of 6 needs an axis of at least 7 voxels. With 6, the sample at 3 is moved to 6 - 3 -
  // 1 = 2, and its window would begin at 2 - 3 = -1.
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
    // The global and structural methods use no Otsu window, so they succeed on the thin cubes and
    // overwrite the output. The untouched 7 can therefore be checked just for the pair whose sizes
    // differ.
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

namespace {

// The local Otsu field written plainly from its definition: sample points in
// x-outer order, the window moved inside the cube, the histogram, class means
// from the counts, the incremental search with its fallback, the clamps and
// the trilinear fill from the corner weights.
struct PlainOtsu {
  const DataCube& in;
  int w[3];
  int bins;
  double lower, upper, minVariance;

  // The lower class holds the indices below k, the upper one k to bins. There are bins + 1 indices
  // because the value 1.0 maps to index bins. An empty class gets the mean 0 instead of a division
  // by zero.
  void Means(const std::vector<int>& n, int k, double mean[2]) const {
    double s0 = 0, c0 = 0, s1 = 0, c1 = 0;
    for (int i = 0; i < k; ++i) {
      s0 += i * n[i];
      c0 += n[i];
    }
    for (int i = k; i <= bins; ++i) {
      s1 += i * n[i];
      c1 += n[i];
    }
    mean[0] = k <= 0 || c0 == 0 ? 0 : s0 / c0;
    mean[1] = k > bins || c1 == 0 ? 0 : s1 / c1;
  }

  int Index(const int sample[3]) const {
    int m[3];
    for (int d = 0; d < 3; ++d) {
      const int h = w[d] / 2;
      m[d] = sample[d];
      // The sample is moved so that its window stays inside. With 21 voxels and a window of 6,
      // sample 18 moves to 17 and the window covers 14 to 19.
      if (sample[d] >= in.size[d + 1] - h) m[d] = in.size[d + 1] - h - 1;
      if (sample[d] < h) m[d] = h;
      m[d] -= h;
    }
    std::vector<int> n(bins + 1, 0);
    int count = 0;
    for (int x = m[0]; x < m[0] + w[0]; ++x)
      for (int y = m[1]; y < m[1] + w[1]; ++y)
        for (int z = m[2]; z < m[2] + w[2]; ++z) {
          // The product is formed in float and rounds there before it is truncated. 0.7f * 50
          // gives 35 this way, while in double it would be 34.9999994 and fall into index 34.
          ++n[static_cast<int>(in(x, y, z) * bins)];
          ++count;
        }
    std::vector<double> q(bins + 1);
    for (int i = 0; i <= bins; ++i) q[i] = n[i] / static_cast<double>(count);
    double mean[2];
    Means(n, 0, mean);
    double w0 = 0, w1 = 0;
    for (int i = 0; i <= bins; ++i) w1 += q[i];
    int k = 0;
    double best = 0;
    for (int i = 1; i <= bins; ++i) {
      const double p = q[i - 1];
      const double a = w0 + p, b = w1 - p;
      // Bin i - 1 moves to the lower class, and the means are updated from their old sums.
      // Dividing by a nearly empty class would magnify rounding errors, so both means are then
      // formed afresh from the counts; before the first filled bin, for instance, a is 0.
      if (a > 1e-11 && b > 1e-11) {
        mean[1] = (mean[1] * w1 - (i - 1) * p) / b;
        mean[0] = (mean[0] * w0 + (i - 1) * p) / a;
      } else {
        Means(n, i, mean);
      }
      const double sigma = a * b * ((mean[0] - mean[1]) * (mean[0] - mean[1]));
      // The strict comparison keeps the first of equal splits: with values at 20 and 60, the
      // splits 21 to 60 separate them alike, and 21 stays unless rounding makes a later one
      // larger. Such ties hang on the order of the operations above, so it must not be rearranged.
      if (sigma > best) {
        k = i;
        best = sigma;
      }
      w0 = a;
      w1 = b;
    }
    // A window with too little contrast takes one of the limits. With 100 bins and limits 0.1 and
    // 0.8, a constant index 50 lies below 80 and gives 10, while a constant index 85 gives 80. The
    // variance is in squared index units, so a suitable minVariance depends on bins.
    if (best < minVariance)
      k = mean[0] < bins * upper ? static_cast<int>(bins * lower) : static_cast<int>(bins * upper);
    return k;
  }

  std::vector<float> Field() const {
    const int s[3] = {in.size[1], in.size[2], in.size[3]};
    const int h[3] = {w[0] / 2, w[1] / 2, w[2] / 2};
    std::vector<float> f(static_cast<size_t>(s[0]) * s[1] * s[2], 0.0f);
    auto at = [&](int x, int y, int z) -> float& { return f[x + y * s[0] + z * s[0] * s[1]]; };
    for (int x = 0; x < s[0]; x += h[0])
      for (int y = 0; y < s[1]; y += h[1])
        for (int z = 0; z < s[2]; z += h[2]) {
          const int sample[3] = {x, y, z};
          const double t = Index(sample) / static_cast<double>(bins);
          // The two limits act differently: a threshold that is too low is raised to lower, one
          // that is too high becomes 0, so that the whole surrounding counts as above it.
          at(x, y, z) = static_cast<float>(t < lower ? lower : (t > upper ? 0 : t));
        }
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Filling in place works because a sample point has offset 0 on each axis: its own corner
    // weighs 1, the others 0, and it keeps its value for later cells. The voxels overwritten in
    // between are not read as corners.
    for (int x = 0; x < s[0]; ++x)
      for (int y = 0; y < s[1]; ++y)
        for (int z = 0; z < s[2]; ++z) {
          const int p[3] = {x, y, z};
          int base[3];
          double u[3];
          for (int d = 0; d < 3; ++d) {
            base[d] = p[d] / h[d] * h[d];
            u[d] = (p[d] - base[d]) / (0.5 * w[d]);
          }
          double value = 0;
          for (const auto& c : corner) {
            int q[3];
            double weight = 1;
            for (int d = 0; d < 3; ++d) {
              q[d] = c[d] && base[d] + h[d] < s[d] ? base[d] + h[d] : base[d];
              weight *= c[d] ? u[d] : 1 - u[d];
            }
            value += weight * at(q[0], q[1], q[2]);
          }
          at(x, y, z) = static_cast<float>(value);
        }
    return f;
  }
};

}  // namespace

// Whole fields and masks on cubes whose sizes put a sample point on the last
// window position and past it, with values on histogram boundaries, few
// distinct values (tied splits), constant blocks and non-default settings.
TEST(Segmentation, OtsuMethodAgreesWithAPlainImplementation) {
  struct OtsuCase {
    int sx, sy, sz, wx, wy, wz, bins;
    double lower, upper, minVariance;
    int kind;
  };
  // Each window edge is even and shorter than its axis, and a new case has to keep this or a
  // window would begin outside the cube. With minVariance 0 the low-contrast rule cannot apply, so
  // a constant window keeps k = 0 and ends at the lower limit.
  const OtsuCase kCases[] = {
      {21, 18, 15, 6, 6, 6, 100, 0.1, 0.8, 1.0, 0},
      {19, 20, 12, 6, 6, 6, 100, 0.1, 0.8, 1.0, 1},
      {18, 13, 16, 6, 6, 6, 100, 0.1, 0.8, 1.0, 2},
      {16, 17, 9, 4, 6, 8, 10, 0.2, 0.9, 0.5, 1},
      {12, 10, 14, 2, 4, 6, 300, 0.05, 0.95, 10.0, 0},
      {15, 15, 15, 6, 6, 6, 100, 0.1, 0.8, 0.0, 3},
      {14, 9, 11, 8, 4, 2, 7, 0.0, 1.0, 1e-9, 2},
  };
  std::mt19937 gen(17);
  for (const OtsuCase& t : kCases) {
    SCOPED_TRACE(t.sx * 10000 + t.sy * 100 + t.sz);
    DataCube* in = MakeCube(t.sx, t.sy, t.sz);
    std::uniform_int_distribution<int> index(0, t.bins);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    const float levels[3] = {index(gen) / static_cast<float>(t.bins),
                             index(gen) / static_cast<float>(t.bins), 1.0f};
    Fill(in, [&](int x, int y, int z) {
      switch (t.kind) {
        case 0:  // on histogram boundaries, including 1.0
          return index(gen) / static_cast<float>(t.bins);
        case 1:  // bright blocks on a dark ground
          return (x / 4 + y / 3 + z / 5) % 3 == 0 ? 0.5f + 0.5f * any(gen) : 0.3f * any(gen);
        case 2:  // few values: many splits tie
          return levels[gen() % 3];
        default:  // constant blocks
          return levels[(x / 5 * 7 + y / 5 * 3 + z / 5) % 3];
      }
    });
    DataCube out(*in);
    Segmentation s(Vec(t.wx, t.wy, t.wz), in, t.bins, &out, t.lower, t.upper, t.minVariance);
    ASSERT_EQ(Quiet(s, &Segmentation::SegmentateByOtsuMethod), 0);
    const PlainOtsu plain{*in, {t.wx, t.wy, t.wz}, t.bins, t.lower, t.upper, t.minVariance};
    const std::vector<float> field = plain.Field();
    for (int i = 0; i < in->NrOfElements(); ++i) {
      // Exact equality is intended: a change in the order of sums or in a cast, here or in the
      // class, can fail this test without a change in the method.
      ASSERT_EQ(s.getOtsuCube()->data[i], field[i]) << i;
      ASSERT_EQ(out.data[i], in->data[i] < field[i] ? 0.0f : 1.0f) << i;
    }
    delete in;
  }
}
