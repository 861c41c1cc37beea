/*
 * Tests MultiArray, a grid of several dimensions stored as one linear array, and MultiVector,
 * which adds arithmetic to it. Positions are one-based Array<int> values that Index and Position
 * convert to and from linear indices. A walk starts with InitPosition and goes on while a
 * NextPosition variant returns 1; the variants differ in step size and in which component runs
 * fastest. The remaining tests cover copying, empty grids and vector operations.
 */
#include "core/multi_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Bridges the zero-based list and the one-based Array, so shapes and positions can be written in
// place.
Array<int> Ints(std::initializer_list<int> values) {
  Array<int> a(static_cast<int>(values.size()));
  int i = 1;
  for (int v : values) a[i++] = v;
  return a;
}

std::vector<int> AsVector(const Array<int>& a) {
  std::vector<int> v;
  for (int i = 1; i <= a.length; ++i) v.push_back(a[i]);
  return v;
}

TEST(MultiArray, IndexPutsFirstComponentFastest) {
  MultiArray<float> m;
  m.Reset(Ints({3, 4, 5}));
  EXPECT_EQ(m.ndims, 3);
  EXPECT_EQ(m.total, 60);
  EXPECT_EQ(m.length, 60);

  struct Case {
    std::vector<int> position;
    int index;
  };
  // With dims 3, 4, 5 the index is p1 + (p2 - 1) * 3 + (p3 - 1) * 12, so {3, 4, 5} gives 3 + 9 +
  // 48 = 60.
  const Case kCases[] = {{{1, 1, 1}, 1}, {{3, 1, 1}, 3}, {{1, 2, 1}, 4}, {{3, 4, 5}, 60}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    Array<int> p = Ints({c.position[0], c.position[1], c.position[2]});
    EXPECT_EQ(m.Index(p), c.index);
  }
  for (int k = 1; k <= m.total; ++k) EXPECT_EQ(m.Index(m.Position(k)), k);
}

TEST(MultiArray, PositionAccessMatchesLinearAccess) {
  MultiArray<float> m;
  m.Reset(Ints({2, 3}));
  for (int k = 1; k <= m.total; ++k) m[k] = static_cast<float>(k);
  // An Array<int> subscript is a position and an int subscript a linear index: {2, 3} in a 2 by 3
  // grid is 2 + 2 * 2 = 6.
  EXPECT_EQ(m[Ints({2, 3})], 6.f);
  EXPECT_EQ(m.Get(4), 4.f);
  m.Add(4, 0.5f);
  EXPECT_EQ(m[4], 4.5f);
  m.SetZero();
  EXPECT_EQ(m[6], 0.f);
}

TEST(MultiArray, NextPositionRunsLastComponentFastest) {
  MultiArray<float> m;
  m.Reset(Ints({2, 3}));
  Array<int> p(2);
  m.InitPosition(p);
  std::vector<std::vector<int>> visited;
  while (m.NextPosition(p) == 1) visited.push_back(AsVector(p));
  // The start {1, 1} is absent because the position is advanced before it is recorded. The order
  // is also not the linear one: here the last component changes first.
  const std::vector<std::vector<int>> expected = {{1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  EXPECT_EQ(visited, expected);
  // The call that returns 0 leaves the position on the last element.
  EXPECT_EQ(AsVector(p), (std::vector<int>{2, 3}));
}

TEST(MultiArray, StridedStepsAlwaysVisitTheLastPosition) {
  struct Case {
    const char* name;
    std::vector<int> dims;
    std::vector<int> step;
    bool step2;  // NextPosition2 instead of the explicit step
    std::vector<std::vector<int>> visited;
  };
  // A step that would pass the end stops at it: length 6 with step 2 goes 1, 3, 5, 6. When the
  // first component is at its end it returns to 1 and the second advances, so the plane goes {3,
  // 1}, {1, 3}, {3, 3}.
  const Case kCases[] = {
      {"five by two", {5}, {2}, false, {{3}, {5}}},
      {"six by two", {6}, {2}, false, {{3}, {5}, {6}}},
      {"five by three", {5}, {3}, false, {{4}, {5}}},
      {"plane, first fastest", {3, 3}, {2, 2}, false, {{3, 1}, {1, 3}, {3, 3}}},
      {"step two, five", {5}, {}, true, {{3}, {5}}},
      {"step two, six", {6}, {}, true, {{3}, {5}, {6}}},
      {"step two, plane", {4, 2}, {}, true, {{3, 1}, {4, 1}, {1, 2}, {3, 2}, {4, 2}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Array<int> dims(static_cast<int>(c.dims.size()));
    for (size_t i = 0; i < c.dims.size(); ++i) dims[static_cast<int>(i) + 1] = c.dims[i];
    MultiArray<float> m;
    m.Reset(dims);
    Array<int> step(dims.length);
    // The cases for NextPosition2 have no step values; their step array stays unfilled and is not
    // read.
    for (size_t i = 0; i < c.step.size(); ++i) step[static_cast<int>(i) + 1] = c.step[i];
    Array<int> p(dims.length);
    m.InitPosition(p);
    std::vector<std::vector<int>> visited;
    while ((c.step2 ? m.NextPosition2(p) : m.NextPosition(p, step)) == 1) {
      visited.push_back(AsVector(p));
      // Stops a walk that never reports its end; the longest expected one has five entries.
      ASSERT_LE(visited.size(), 20u);
    }
    EXPECT_EQ(visited, c.visited);
  }
}

TEST(MultiArray, CopiesAreDeepAndKeepTheShape) {
  MultiArray<float> m;
  m.Reset(Ints({2, 2}));
  for (int k = 1; k <= 4; ++k) m[k] = static_cast<float>(k);
  MultiArray<float> copy(m);
  MultiArray<float> assigned;
  assigned = m;
  // Changed after both copies were made, so a shared block would show 99 in them.
  m[1] = 99.f;
  for (const MultiArray<float>* c : {&copy, &assigned}) {
    EXPECT_EQ(c->ndims, 2);
    EXPECT_EQ(c->total, 4);
    EXPECT_EQ(c->dims[2], 2);
    EXPECT_EQ((*c)[1], 1.f);
    EXPECT_EQ((*c)[4], 4.f);
  }
}

TEST(MultiArray, ResetToOwnDims) {
  MultiArray<float> m;
  m.Reset(Ints({2, 5}));
  // The argument is the very member that Reset replaces, so its values have to survive until the
  // new shape is set.
  m.Reset(m.dims);
  EXPECT_EQ(m.total, 10);
  EXPECT_EQ(m.dims[2], 5);
}

TEST(MultiArray, EmptyGridStaysEmptyWhenCopied) {
  MultiVector<float> empty;
  EXPECT_EQ(empty.total, 0);
  EXPECT_EQ(empty.ndims, 0);
  MultiVector<float> copy(empty);
  EXPECT_EQ(copy.total, 0);
  EXPECT_EQ(copy.length, 0);
  // Starts with three elements, so the assignment must really drop the old shape and length.
  MultiVector<float> assigned(3);
  assigned = empty;
  EXPECT_EQ(assigned.total, 0);
  // An empty grid has no position to step to.
  Array<int> p;
  EXPECT_EQ(empty.NextPosition(p), 0);
}

TEST(MultiVector, Arithmetic) {
  MultiVector<float> a(Ints({2, 2})), b(Ints({2, 2}));
  for (int k = 1; k <= 4; ++k) {
    a[k] = static_cast<float>(k);
    b[k] = 1.f;
  }
  MultiVector<float> sum = a + b;
  MultiVector<float> diff = a - b;
  MultiVector<float> scaled = 2.f * a;
  EXPECT_EQ(sum.total, 4);
  EXPECT_EQ(sum.dims[1], 2);
  EXPECT_EQ(sum[4], 5.f);
  EXPECT_EQ(diff[1], 0.f);
  EXPECT_EQ(scaled[3], 6.f);
  // The inner product with ones is the sum 1 + 2 + 3 + 4 = 10, and the squares 1 + 4 + 9 + 16 give
  // the 30 under the root below.
  EXPECT_EQ(a * b, 10.f);
  EXPECT_FLOAT_EQ(Norm(a), std::sqrt(30.f));

  a += b;
  EXPECT_EQ(a[2], 3.f);
  a -= b;
  a -= b;
  // Element 2 went 2, 3, 2, 1 through one addition and two subtractions.
  EXPECT_EQ(a[2], 1.f);

  MultiVector<float> line(3);
  EXPECT_EQ(line.ndims, 1);
  EXPECT_EQ(line.total, 3);
}

}  // namespace
