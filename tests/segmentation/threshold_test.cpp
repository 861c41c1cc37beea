/*
 * Checks the local Otsu threshold field against hand-worked values and against a second, plainer
 * computation. The cubes are painted so that a window's histogram, the split index it leads to and
 * the value left after the limits can be told in advance. Other tests call the histogram, mean,
 * weight and search steps directly, with random input set against ReferenceSearch, which still
 * borrows calculateMean and the limits from the object under test. A cube must be filled before
 * the field is computed, and the computation prints to standard output, so runs are wrapped in a
 * capture.
 */
#include "segmentation/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/cubes.h"

namespace {

// A value in the middle of histogram index i of 100.
float InBin(int i) { return (i + 0.5f) / 100.0f; }

// Global because Record is handed over as a plain function pointer and has no other place to keep
// what it receives. It keeps growing across runs, so it has to be cleared before each one.
std::vector<int> gProgress;
int Record(int p) {
  gProgress.push_back(p);
  return 0;
}

// Runs the field and returns the value of every sample point (step 3).
std::vector<float> SampleValues(threshold& t) {
  // GoogleTest allows one standard output capture at a time, so this helper must not be called
  // while a test holds its own.
  testing::internal::CaptureStdout();
  const int code = t.calcualteLokalOtsuThreshold();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  std::vector<float> v;
  DataCube* f = t.getOtsuCube();
  for (int x = 0; x < f->size[1]; x += 3)
    for (int y = 0; y < f->size[2]; y += 3)
      for (int z = 0; z < f->size[3]; z += 3) v.push_back((*f)(x, y, z));
  return v;
}

// The Otsu search written from its definition, recomputing both means with
// calculateMean whenever a class weight is (nearly) empty.
int ReferenceSearch(threshold& t, int* n, double* q) {
  // For a split at i, mean[0] belongs to the indices below i and mean[1] to those from i upwards.
  double mean[2];
  t.calculateMean(mean, n, q, 0);
  double w0 = 0, w1 = 0;
  // Summed rather than taken as 1, because the random test also passes probabilities that need not
  // add up to 1.
  for (int i = 0; i <= t.bins; ++i) w1 += q[i];
  int k = 0;
  double best = w0 * w1 * ((mean[0] - mean[1]) * (mean[0] - mean[1]));
  for (int i = 1; i <= t.bins; ++i) {
    const double p = q[i - 1];
    const double a = w0 + p, b = w1 - p;
    // Both updates divide by the new weights, so a class that is empty or nearly so must not get
    // here.
    if (a > 1e-11 && b > 1e-11) {
      // Moves index i - 1 from the upper class to the lower by its weighted sum. With q[2] = 0.25
      // and q[4] = 0.75, the step to i = 3 turns an upper mean of 3.5 into (3.5 * 1 - 2 * 0.25) /
      // 0.75 = 4. The old w0 and w1 are needed here, so they change only at the end of the step.
      mean[1] = (mean[1] * w1 - (i - 1) * p) / b;
      mean[0] = (mean[0] * w0 + (i - 1) * p) / a;
    } else {
      t.calculateMean(mean, n, q, i);
    }
    const double s = a * b * ((mean[0] - mean[1]) * (mean[0] - mean[1]));
    // Strictly greater, so the first of several equal splits wins.
    if (s > best) {
      k = i;
      best = s;
    }
    w0 = a;
    w1 = b;
  }
  // No split is good enough, so a limit is returned. mean[0] now stems from the last step and
  // covers indices 0 to bins - 1. With 100 bins and limits 0.1 and 0.8, a lone index 50 gives 10
  // and a lone 87 gives 80, while a lone 100 is left out, making the mean 0 and the result 10.
  if (best < t.minVariance)
    k = mean[0] < t.bins * t.upperLimit ? static_cast<int>(t.bins * t.lowerLimit)
                                        : static_cast<int>(t.bins * t.upperLimit);
  return k;
}

}  // namespace

// Every window of these cubes sees the same histogram, so every sample
// point, and so the whole field, takes the one value.
TEST(Threshold, SamplePointValues) {
  struct WindowCase {
    const char* name;
    std::function<float(int, int, int)> voxel;
    float expected;
  };
  // Splitting index 20 from 60 gives the same variance for every k from 21 to 60, hence 0.21. A
  // value under 0.1 is raised to 0.1, but one over 0.8 becomes 0, not 0.8; the cases at 10 and 80
  // pin both limits as inclusive.
  const WindowCase kCases[] = {
      {"all 0.5: no split, lower mean 50 < 80", [](int, int, int) { return 0.5f; }, 0.1f},
      {"all 0.875: fallback index 80", [](int, int, int) { return 0.875f; }, 0.8f},
      {"all 1.0: last index only", [](int, int, int) { return 1.0f; }, 0.1f},
      {"indices 20 and 60: the first of the equal splits",
       [](int x, int, int) { return x % 2 ? 0.6f : 0.2f; }, 0.21f},
      {"index 85 lies above the upper limit",
       [](int x, int, int) { return x % 2 ? InBin(99) : InBin(84); }, 0.0f},
      {"index 5 lies below the lower limit",
       [](int x, int, int) { return x % 2 ? InBin(50) : InBin(4); }, 0.1f},
      {"index 10", [](int x, int, int) { return x % 2 ? InBin(50) : InBin(9); }, 0.1f},
      {"index 80", [](int x, int, int) { return x % 2 ? InBin(99) : InBin(79); }, 0.8f},
      {"index 25", [](int x, int, int) { return x % 2 ? InBin(60) : InBin(24); }, 0.25f},
  };
  for (const WindowCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(12, 7, 8);
    Fill(c, k.voxel);
    threshold t(c);
    // Sample points must match exactly, while the check of the whole field below tolerates a few
    // units of float rounding.
    for (float v : SampleValues(t)) ASSERT_EQ(v, k.expected);
    DataCube* field = t.getOtsuCube();
    for (int i = 0; i < field->NrOfElements(); ++i) ASSERT_FLOAT_EQ(field->data[i], k.expected);
    // The test frees the cube while t still exists, so threshold neither owns it nor may use it in
    // its destructor.
    delete c;
  }
}

// A bright plane at x = b among voxels of 0.2: a sample point whose window
// holds it gets 0.21, the others 0.1. The sample points are x = 0, 3, .., 18.
TEST(Threshold, WindowsStayInsideAndSkipTheLastVoxel) {
  struct PlacementCase {
    int bright;
    std::vector<float> expected;
  };
  // A window covers three voxels below its centre and two above, and the centre is held within 3
  // to 16 for an edge of 20. Sample 0 therefore sees x = 0 to 5, sample 15 sees 12 to 17 and
  // sample 18 sees 13 to 18. That is why a plane at 12 misses the last sample and one at 19 is
  // seen by none.
  const PlacementCase kCases[] = {
      {13, {0.1f, 0.1f, 0.1f, 0.1f, 0.21f, 0.21f, 0.21f}},
      {12, {0.1f, 0.1f, 0.1f, 0.1f, 0.21f, 0.21f, 0.1f}},
      {19, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
      {5, {0.21f, 0.21f, 0.21f, 0.1f, 0.1f, 0.1f, 0.1f}},
      {0, {0.21f, 0.21f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
  };
  for (const PlacementCase& k : kCases) {
    SCOPED_TRACE(k.bright);
    DataCube* c = MakeCube(20, 7, 7);
    Fill(c, [&](int x, int, int) { return x == k.bright ? 0.9f : 0.2f; });
    threshold t(c);
    testing::internal::CaptureStdout();
    ASSERT_EQ(t.calcualteLokalOtsuThreshold(), 0);
    testing::internal::GetCapturedStdout();
    for (int s = 0; s < 7; ++s)
      for (int y = 0; y < 7; y += 3)
        for (int z = 0; z < 7; z += 3) EXPECT_EQ((*t.getOtsuCube())(3 * s, y, z), k.expected[s]) << s;
    delete c;
  }
}

TEST(Threshold, ReportsStartAndProgressOfTheField) {
  struct ProgressCase {
    int size[3];
    std::vector<int> expected;
  };
  // One call is expected for each sample position in x, starting one step below zero. The steps
  // equal 300 / size x in whole numbers, 15 for 20 and 42 for 7; the second case shows that y and
  // z have no influence.
  const ProgressCase kCases[] = {
      {{20, 7, 7}, {-15, 0, 15, 30, 45, 60, 75}},
      {{20, 19, 13}, {-15, 0, 15, 30, 45, 60, 75}},
      {{7, 30, 8}, {-42, 0, 42}},
  };
  for (const ProgressCase& k : kCases) {
    SCOPED_TRACE(k.size[1]);
    DataCube* c = MakeCube(k.size[0], k.size[1], k.size[2]);
    c->SetAll(0.5f);
    threshold t(c, &Record);
    gProgress.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(t.calcualteLokalOtsuThreshold(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "calculation of Otsuthreshold\n");
    EXPECT_EQ(gProgress, k.expected);
    delete c;
  }
}

TEST(Threshold, RefusesCubesTooThinForTheWindow) {
  struct ThinCase {
    const char* name;
    int size[3];
    Vector<int> window;
    int bins;
    int expected;
  };
  // The cases fit a smallest edge of 2 * (window / 2) + 1 with whole-number division: 7 for
  // windows of 6 and 7, 3 for a window of 2. A window edge of 1 halves to a step of 0.
  const ThinCase kCases[] = {
      {"x of 6", {6, 7, 7}, Vec(6, 6, 6), 100, 1},
      {"y of 6", {7, 6, 7}, Vec(6, 6, 6), 100, 1},
      {"z of 6", {7, 7, 6}, Vec(6, 6, 6), 100, 1},
      {"tiny", {3, 3, 3}, Vec(6, 6, 6), 100, 1},
      {"single voxel", {1, 1, 1}, Vec(6, 6, 6), 100, 1},
      {"smallest for the default window", {7, 7, 7}, Vec(6, 6, 6), 100, 0},
      {"odd window of 7 on 7", {7, 7, 7}, Vec(7, 7, 7), 100, 0},
      {"window of 2 on 3", {3, 3, 3}, Vec(2, 2, 2), 100, 0},
      {"window of 2 on 2", {2, 3, 3}, Vec(2, 2, 2), 100, 1},
      {"window edge 1 would never advance", {9, 9, 9}, Vec(1, 6, 6), 100, 1},
      {"no bins", {9, 9, 9}, Vec(6, 6, 6), 0, 1},
  };
  for (const ThinCase& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube* c = MakeCube(k.size[0], k.size[1], k.size[2]);
    c->SetAll(0.5f);
    threshold t(k.window, c, k.bins, 0.1, 0.8, 1.0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.calcualteLokalOtsuThreshold(), k.expected);
    int index = -1;
    // The single-point call has to accept and refuse the same input as the whole field.
    EXPECT_EQ(t.calculateLokalThreshold(Vec(0, 0, 0), index), k.expected);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Works in both directions: a refusal must leave a message on standard error, and a success
    // must leave nothing there.
    EXPECT_EQ(err.empty(), k.expected == 0) << err;
    delete c;
  }
}

TEST(Threshold, RefusesTwoDimensionalCubes) {
  DataCube c(2);
  c.size[1] = 20;
  c.size[2] = 20;
  c.MallocCube();
  threshold t(&c);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.calcualteLokalOtsuThreshold(), 1);
  // Only the part "3-D" of the message is checked, so the rest of its wording may change.
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("3-D"), std::string::npos);
}

TEST(Threshold, HistogramClampsValuesOutsideZeroToOne) {
  DataCube* c = MakeCube(7, 7, 7);
  c->SetAll(0.5f);
  // Converting NaN or an infinity to int is undefined in C++, so such values have to be dealt with
  // before the index is formed.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  (*c)(0, 0, 0) = nan;
  (*c)(1, 0, 0) = -0.5f;
  (*c)(2, 0, 0) = -inf;
  (*c)(3, 0, 0) = 1.5f;
  (*c)(4, 0, 0) = inf;
  (*c)(5, 0, 0) = 1.0f;
  threshold t(c);
  // One entry more than the 100 bins, since a value of exactly 1.0 lands on index 100.
  std::vector<int> n(101);
  std::vector<double> q(101);
  EXPECT_EQ(t.calculateFields(n.data(), q.data(), Vec(3, 3, 3)), 0);
  // The window around (3, 3, 3) spans 0 to 5 on each axis, 216 voxels, and holds all six special
  // ones. NaN and the two negative values count at index 0, the three from 1.0 upwards at index
  // 100, which leaves 210 at 50.
  EXPECT_EQ(n[0], 3);
  EXPECT_EQ(n[100], 3);
  EXPECT_EQ(n[50], 210);
  EXPECT_DOUBLE_EQ(q[0], 3.0 / 216);
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.calcualteLokalOtsuThreshold(), 0);
  testing::internal::GetCapturedStdout();
  delete c;
}

TEST(Threshold, HistogramOfAWindowOutsideTheCubeIsRefused) {
  DataCube* c = MakeCube(7, 7, 7);
  c->SetAll(0.5f);
  threshold t(c);
  // Filled with 9 so that the checks can tell a histogram that was reset from one left untouched.
  std::vector<int> n(101, 9);
  std::vector<double> q(101, 9);
  // Centre 5 would need x = 2 to 7 where 6 is the last voxel; below, centre 2 would need y = -1.
  // The counts are cleared even when the window is refused.
  EXPECT_EQ(t.calculateFields(n.data(), q.data(), Vec(5, 3, 3)), 1);
  EXPECT_EQ(n[50], 0);
  EXPECT_EQ(t.calculateFields(n.data(), q.data(), Vec(3, 2, 3)), 1);
  EXPECT_EQ(t.calculateFields(n.data(), q.data(), Vec(3, 3, 3)), 0);
  EXPECT_EQ(n[50], 216);
  delete c;
}

TEST(Threshold, FieldIgnoresTheStartOfTheCube) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  DataCube* base = MakeCube(17, 11, 9);
  // The product of two draws favours dark values, and it is the same whichever draw is evaluated
  // first.
  for (int i = 0; i < base->NrOfElements(); ++i) base->data[i] = dist(gen) * dist(gen);
  threshold reference(base);
  testing::internal::CaptureStdout();
  ASSERT_EQ(reference.calcualteLokalOtsuThreshold(), 0);
  const int kStarts[][3] = {{5, 3, 1}, {-4, -20, -1}, {1000, -1000, 64}};
  for (const auto& st : kStarts) {
    SCOPED_TRACE(st[0]);
    DataCube* c = MakeCube(17, 11, 9, st[0], st[1], st[2]);
    *c = *base;
    threshold t(c);
    ASSERT_EQ(t.calcualteLokalOtsuThreshold(), 0);
    for (int i = 0; i < c->NrOfElements(); ++i)
      ASSERT_EQ(t.getOtsuCube()->data[i], reference.getOtsuCube()->data[i]) << i;
    delete c;
  }
  testing::internal::GetCapturedStdout();
  delete base;
}

TEST(Threshold, SearchAgreesWithItsDefinition) {
  DataCube* c = MakeCube(7, 7, 7);
  threshold t(c);
  std::mt19937 gen(23);
  std::vector<int> n(101);
  std::vector<double> q(101);
  for (int round = 0; round < 2000; ++round) {
    std::fill(n.begin(), n.end(), 0);
    // Few occupied indices, often at the ends, where the weights run empty.
    const int classes = 1 + round % 5;
    int count = 0;
    for (int j = 0; j < classes; ++j) {
      // Every third round alternates between the two ends: 0, 99, 2, 97, 4. The other rounds may
      // hit an index twice, which is why the counts are added up rather than set.
      const int where = round % 3 == 0 ? (j % 2 ? 100 - j : j) : static_cast<int>(gen() % 101);
      const int many = 1 + static_cast<int>(gen() % 80);
      n[where] += many;
      count += many;
    }
    for (int i = 0; i <= 100; ++i) q[i] = n[i] / static_cast<double>(count);
    if (round % 4 == 3) {
      // Probabilities that do not follow from the counts.
      q[gen() % 101] = 0.3;
      n[gen() % 101] += 7;
      q[gen() % 101] = 0;
    }
    int k = -1;
    EXPECT_EQ(t.optVersion(n.data(), q.data(), k), 0);
    // The index must agree exactly, including the choice among equal splits and the fallback for a
    // weak one.
    ASSERT_EQ(k, ReferenceSearch(t, n.data(), q.data())) << round;
  }
  delete c;
}

TEST(Threshold, ClassMeansWeightsAndBetweenVariance) {
  DataCube* c = MakeCube(7, 7, 7);
  threshold t(c);
  std::vector<int> n(101, 0);
  std::vector<double> q(101, 0);
  n[2] = 1;
  n[4] = 3;
  q[2] = 0.25;
  q[4] = 0.75;
  double mean[2];
  t.calculateMean(mean, n.data(), q.data(), 3);
  EXPECT_DOUBLE_EQ(mean[0], 2);
  EXPECT_DOUBLE_EQ(mean[1], 4);
  // A split at 0 leaves the lower class empty and one at 101 the upper; an empty class has mean 0,
  // not NaN. The other mean is then that of everything, 0.25 * 2 + 0.75 * 4 = 3.5.
  t.calculateMean(mean, n.data(), q.data(), 0);
  EXPECT_DOUBLE_EQ(mean[0], 0);
  EXPECT_DOUBLE_EQ(mean[1], 3.5);
  t.calculateMean(mean, n.data(), q.data(), 101);
  EXPECT_DOUBLE_EQ(mean[0], 3.5);
  EXPECT_DOUBLE_EQ(mean[1], 0);
  double w[2];
  t.calculateN(w, q.data(), 3);
  EXPECT_DOUBLE_EQ(w[0], 0.25);
  EXPECT_DOUBLE_EQ(w[1], 0.75);
  double between = -1;
  mean[0] = 2;
  mean[1] = 4;
  t.calculateBetween(w, mean, 3, between);
  EXPECT_DOUBLE_EQ(between, 0.25 * 0.75 * 4);
  // Both searches split the two classes after the lower one.
  n[4] = 0;
  q[4] = 0;
  n[40] = 3;
  q[40] = 0.75;
  // With the upper class moved to 40 the variance is 0.1875 * 38 * 38 = 270.75 for every split
  // from 3 to 40, and both searches keep the first. The result 3 lies below the lower limit's
  // index 10, so the searches themselves do not apply the limits.
  int k = -1;
  t.oldVersion(n.data(), q.data(), k);
  EXPECT_EQ(k, 3);
  t.optVersion(n.data(), q.data(), k);
  EXPECT_EQ(k, 3);
  delete c;
}

// Every sample point against the field written plainly from its definition:
// window placement, histogram in x-outer order, the search, the clamps; with
// bin counts on both sides of one byte.
TEST(Threshold, SamplePointsAgreeWithThePlainDefinition) {
  for (int bins : {100, 255, 256, 1000}) {
    SCOPED_TRACE(bins);
    DataCube* c = MakeCube(17, 14, 11);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    // The dark class reaches higher in some blocks than in others, so that
    // the windows split at different indices.
    Fill(c, [&](int x, int y, int z) {
      const float a = dist(gen);
      // Runs from 0.05 to 0.47, so dark voxels stay below the bright class, which starts at 0.55.
      // The blocks are three voxels wide, like the distance between sample points.
      const float reach = 0.05f + 0.06f * ((x / 3 + 2 * (y / 3) + 3 * (z / 3)) % 8);
      return (x + y + z) % 7 < 3 ? a * reach : 0.55f + a * 0.45f;
    });
    (*c)(4, 4, 4) = 1.0f;
    threshold t(Vec(6, 6, 6), c, bins, 0.1, 0.8, 1.0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(t.calcualteLokalOtsuThreshold(), 0);
    testing::internal::GetCapturedStdout();
    const int size[3] = {17, 14, 11};
    std::vector<int> n(bins + 1);
    std::vector<double> q(bins + 1);
    int distinct = 0;
    float previous = -1;
    for (int sx = 0; sx < 17; sx += 3)
      for (int sy = 0; sy < 14; sy += 3)
        for (int sz = 0; sz < 11; sz += 3) {
          const int s[3] = {sx, sy, sz};
          int m[3];
          for (int d = 0; d < 3; ++d) {
            m[d] = s[d];
            // Along x, sample 15 is moved to centre 13 and so sees 10 to 15; voxel 16 is in no
            // window.
            if (s[d] >= size[d] - 3) m[d] = size[d] - 4;
            if (s[d] < 3) m[d] = 3;
          }
          std::fill(n.begin(), n.end(), 0);
          for (int x = m[0] - 3; x < m[0] + 3; ++x)
            for (int y = m[1] - 3; y < m[1] + 3; ++y)
              for (int z = m[2] - 3; z < m[2] + 3; ++z)
                ++n[static_cast<int>((*c)(x, y, z) * bins)];
          for (int i = 0; i <= bins; ++i) q[i] = n[i] / 216.0;
          const double th = ReferenceSearch(t, n.data(), q.data()) / static_cast<double>(bins);
          // Limits are compared in double before the cast. 80 / 100.0 equals 0.8 and is kept,
          // whereas 0.8f is slightly larger than 0.8 and would turn into 0.
          const float expected = static_cast<float>(th < 0.1 ? 0.1 : (th > 0.8 ? 0 : th));
          if (expected != previous) ++distinct;
          previous = expected;
          ASSERT_EQ((*t.getOtsuCube())(sx, sy, sz), expected) << sx << ',' << sy << ',' << sz;
        }
    // Counts changes from one sample to the next, not different values. It makes sure the
    // comparison did not run on a nearly constant field, where misplaced windows would go
    // unnoticed.
    EXPECT_GT(distinct, 5);
    delete c;
  }
}
