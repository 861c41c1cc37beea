#include "filter/sparse_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

Array<int> Dims(std::vector<int> d) {
  Array<int> a(static_cast<int>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) a[static_cast<int>(i) + 1] = d[i];
  return a;
}

using Entries = std::vector<std::pair<int, float> >;

Entries RowOf(const SparseMatrix<float>& m, int row) {
  Entries e;
  const Line<float>& l = m[row];
  for (int k = 1; k <= l.count; ++k) e.emplace_back(l.columns[k], l.values[k]);
  return e;
}

TEST(SparseMatrix, ResetGivesRowsOfThePowerOfThreeWidth) {
  struct Case { const char* name; std::vector<int> dims; int rows; int width; };
  const Case kCases[] = {
      {"1-D", {5}, 5, 3},
      {"2-D", {3, 4}, 12, 9},
      {"3-D", {2, 3, 4}, 24, 27},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> m(Dims(c.dims));
    EXPECT_EQ(m.total, c.rows);
    EXPECT_EQ(m.ndims, static_cast<int>(c.dims.size()));
    EXPECT_EQ(m.Width(), c.width);
    EXPECT_EQ(m.largestColumn, 0);
    for (int i = 1; i <= m.total; ++i) {
      EXPECT_EQ(m[i].count, 0);
      EXPECT_EQ(m[i].values.length, c.width);
    }
  }
  SparseMatrix<float> empty;
  EXPECT_EQ(empty.total, 0);
  EXPECT_EQ(empty.ndims, 0);
}

TEST(SparseMatrix, DiagonalAlwaysEndsFirst) {
  SparseMatrix<float> m(Dims({4, 4}));
  // Row 3 holding (5, 2) gets its diagonal in front.
  m.Insert(3, 5, 2.0f);
  m.Insert(3, 3, 1.0f);
  EXPECT_EQ(RowOf(m, 3), (Entries{{3, 1.0f}, {5, 2.0f}}));

  // The displaced first entry merges into a later entry of its column.
  m.Insert(2, 5, 2.0f);
  m.Insert(2, 7, 1.0f);
  m.Insert(2, 5, 0.5f);
  EXPECT_EQ(m[2].Prepend(3, 4.0f), 0);
  EXPECT_EQ(RowOf(m, 2), (Entries{{3, 4.0f}, {7, 1.0f}, {5, 2.5f}}));

  // Add accumulates, on and off the diagonal.
  m.Add(4, 9, 1.5f);
  m.Add(4, 4, 0.25f);
  m.Add(4, 4, 0.25f);
  m.Add(4, 9, 1.5f);
  EXPECT_EQ(RowOf(m, 4), (Entries{{4, 0.5f}, {9, 3.0f}}));

  // Insert never looks for an existing entry.
  m.Insert(1, 2, 1.0f);
  m.Insert(1, 2, 1.0f);
  EXPECT_EQ(RowOf(m, 1), (Entries{{2, 1.0f}, {2, 1.0f}}));
  m.Insert(6, 6, 1.0f);
  m.Insert(6, 6, 2.0f);
  EXPECT_EQ(RowOf(m, 6), (Entries{{6, 2.0f}, {6, 1.0f}}));
}

TEST(SparseMatrix, LargestColumnFollowsWritesAndReset) {
  SparseMatrix<float> m(Dims({3}));
  m.Insert(1, 12, 1.0f);
  EXPECT_EQ(m.largestColumn, 12);
  m.Add(2, 4, 1.0f);
  EXPECT_EQ(m.largestColumn, 12);
  m.Reset(Dims({3}));
  EXPECT_EQ(m.largestColumn, 0);
  EXPECT_EQ(m[1].count, 0);
}

TEST(SparseMatrix, WritesPastTheRowWidthAreRefused) {
  SparseMatrix<float> m(Dims({5}));  // width 3
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(m.Add(1, c + 1, 1.0f), 0);
  EXPECT_NE(m.Add(1, 5, 1.0f), 0);
  EXPECT_NE(m.Insert(1, 5, 1.0f), 0);
  EXPECT_NE(m.Insert(1, 1, 1.0f), 0);  // the diagonal would need a fourth slot
  EXPECT_EQ(m[1].count, 3);
  EXPECT_EQ(m.Add(1, 3, 1.0f), 0);  // an existing column still accumulates
  EXPECT_EQ(m[1].values[2], 2.0f);
  EXPECT_EQ(m[2].count, 0);  // the neighbour row is untouched

  EXPECT_NE(m.Add(0, 1, 1.0f), 0);
  EXPECT_NE(m.Add(6, 1, 1.0f), 0);
  EXPECT_NE(m.Insert(1, 0, 1.0f), 0);
}

TEST(SparseMatrix, BadSizesLeaveAnEmptyMatrix) {
  SparseMatrix<float> m(Dims({3}));
  EXPECT_NE(m.Reset(Dims({3, -1})), 0);
  EXPECT_EQ(m.total, 0);
  EXPECT_NE(m.Reset(Dims({100000, 100000})), 0);
  EXPECT_EQ(m.total, 0);
  EXPECT_NE(m.Add(1, 1, 1.0f), 0);
}

TEST(SparseMatrix, MultiplyAccumulatesInPositionOrderWithFusedSteps) {
  SparseMatrix<float> m(Dims({3}));
  const float a = 1.0f + std::ldexp(1.0f, -12);
  m.Insert(1, 1, -1.0f);
  m.Insert(1, 2, a);
  m.Add(2, 1, 2.0f);
  m.Add(2, 2, 3.0f);
  // Row 3 has no entries.
  MultiVector<float> x(3), y(3);
  x[1] = 1.0f;
  x[2] = a;
  x[3] = 5.0f;
  y[3] = 7.0f;
  ASSERT_EQ(m.Multiply(x, y), 0);
  // Fused: -1 + a*a exactly; a separate product would round away 2^-24.
  EXPECT_EQ(y[1], std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
  EXPECT_EQ(y[2], 3.0f * a + 2.0f);
  EXPECT_EQ(y[3], 0.0f);
}

TEST(SparseMatrix, MultiplyTransposedScattersIntoTheColumns) {
  SparseMatrix<float> p(Dims({3}));  // 3 fine rows onto 4 coarse columns
  p.Insert(1, 2, 1.0f);
  p.Insert(2, 2, 0.5f);
  p.Insert(2, 4, 0.5f);
  p.Insert(3, 4, 2.0f);
  MultiVector<float> x(3), y(4);
  x[1] = 1.0f;
  x[2] = 2.0f;
  x[3] = 3.0f;
  y.SetOne();
  ASSERT_EQ(p.MultiplyTransposed(x, y), 0);
  EXPECT_EQ(y[1], 0.0f);
  EXPECT_EQ(y[2], 2.0f);
  EXPECT_EQ(y[3], 0.0f);
  EXPECT_EQ(y[4], 7.0f);
  EXPECT_EQ(p[2].cursor, p[2].count + 1);
}

TEST(SparseMatrix, ProductsRefuseVectorsThatDoNotFit) {
  SparseMatrix<float> m(Dims({3}));
  m.Insert(1, 3, 1.0f);
  MultiVector<float> shortX(2), y(3), shortY(2), x(3);
  y.SetOne();
  EXPECT_NE(m.Multiply(shortX, y), 0);
  EXPECT_EQ(y[1], 1.0f);
  EXPECT_NE(m.Multiply(x, shortY), 0);
  EXPECT_NE(m.MultiplyTransposed(shortX, y), 0);
  EXPECT_NE(m.MultiplyTransposed(x, shortY), 0);
}

TEST(SparseMatrix, CopiesOwnTheirEntries) {
  SparseMatrix<float> m(Dims({2, 2}));
  m.Add(1, 1, 1.0f);
  m.Add(1, 4, 2.0f);
  SparseMatrix<float> c(m);
  SparseMatrix<float> d;
  d = m;
  m.Add(1, 4, 5.0f);
  m.Delete();
  EXPECT_EQ(RowOf(c, 1), (Entries{{1, 1.0f}, {4, 2.0f}}));
  EXPECT_EQ(RowOf(d, 1), (Entries{{1, 1.0f}, {4, 2.0f}}));
  EXPECT_EQ(c.largestColumn, 4);
  EXPECT_EQ(m[1].count, 0);
  EXPECT_EQ(m.total, 4);
}

TEST(SparseMatrixEntry, StartsAtZeroAndCopies) {
  SparseMatrixEntry<float> e;
  EXPECT_EQ(e.value, 0.0f);
  EXPECT_EQ(e.column, 0);
  SparseMatrixEntry<float> f;
  f.value = 2.5f;
  f.column = 7;
  EXPECT_EQ(e = f, 0);
  EXPECT_EQ(e.value, 2.5f);
  EXPECT_EQ(e.column, 7);
}

}  // namespace
