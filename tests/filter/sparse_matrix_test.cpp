#include "filter/sparse_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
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

// Every row a 27-point stencil cut at the grid's faces, the columns in a
// scrambled order that is the same for rows of the same kind, values that
// make every fused step round: the matrix the finest level of the filter
// looks like, with the awkward values it could hold.
void StencilMatrix(int nx, int ny, int nz, uint32_t seed, SparseMatrix<float>& A) {
  A.Reset(Dims({nx, ny, nz}));
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const int order[27] = {13, 4, 22, 10, 16, 12, 14, 0,  26, 1,  25, 3,  23, 5,
                         21, 7, 19, 9,  17, 11, 15, 2,  24, 6,  20, 8,  18};
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int i = x + nx * (y + ny * z) + 1;
        for (int o : order) {
          const int X = x + o % 3 - 1, Y = y + (o / 3) % 3 - 1, Z = z + o / 9 - 1;
          if (X < 0 || Y < 0 || Z < 0 || X >= nx || Y >= ny || Z >= nz) continue;
          float v = u(gen) * (o == 13 ? 64.0f : 1.0f);
          if (gen() % 17 == 0) v = -0.0f;
          if (gen() % 23 == 0) v = std::ldexp(1.0f, -140);  // subnormal
          A.Add(i, X + nx * (Y + ny * Z) + 1, v);
        }
      }
}

bool SameBits(const MultiVector<float>& a, const MultiVector<float>& b) {
  return a.total == b.total &&
         std::memcmp(a.data + 1, b.data + 1, sizeof(float) * static_cast<size_t>(a.total)) == 0;
}

// The chunked copy of the inner rows must give every row's sum to the bit,
// whatever the run lengths (overlapping last chunks, runs shorter than a
// chunk, grids without inner rows) and the vector (signed zeros,
// subnormals, infinities).
TEST(SparseMatrix, StencilProductEqualsTheRowProductToTheBit) {
  struct Case {
    const char* name;
    int nx, ny, nz;
  };
  const Case kCases[] = {
      {"one node", 1, 1, 1},          {"no inner rows", 2, 2, 2},
      {"runs shorter than a chunk", 9, 3, 3}, {"one chunk per run", 10, 4, 3},
      {"overlapping last chunk", 21, 5, 4},   {"flat", 30, 30, 1},
      {"odd block", 23, 13, 11},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    StencilMatrix(c.nx, c.ny, c.nz, 11u, A);
    const int n = A.total;
    MultiVector<float> x(Dims({c.nx, c.ny, c.nz}));
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 1; i <= n; ++i) x[i] = u(gen);
    if (n >= 7) {
      x[n / 2] = -0.0f;
      x[n / 3] = std::ldexp(1.0f, -130);
      x[n / 4] = 3e38f;
    }
    MultiVector<float> plain(x.dims), chunked(x.dims);
    ASSERT_EQ(A.Multiply(x, plain), 0);
    const int covered = A.BuildStencil();
    EXPECT_TRUE(A.HasStencil());
    EXPECT_GE(covered, 0);
    EXPECT_LE(covered, n);
    for (int i = 1; i <= n; ++i) chunked[i] = 12345.0f;
    ASSERT_EQ(A.Multiply(x, chunked), 0);
    EXPECT_TRUE(SameBits(plain, chunked));
    // A second product over the same copy: nothing of the first stays.
    x[1] = 0.5f;
    MultiVector<float> plain2(x.dims), chunked2(x.dims);
    ASSERT_EQ(A.Multiply(x, chunked2), 0);
    A.DropStencil();
    ASSERT_EQ(A.Multiply(x, plain2), 0);
    EXPECT_TRUE(SameBits(plain2, chunked2));
  }
}

// A 27-point grid of 20 x 6 x 5: rows of every kind, in long runs.
TEST(SparseMatrix, StencilCoversTheRunsOfOneLayout) {
  SparseMatrix<float> A;
  StencilMatrix(20, 6, 5, 3u, A);
  // Runs of 8 or more rows along x: the x = 1 .. 18 rows of every line.
  EXPECT_EQ(A.BuildStencil(), 18 * 6 * 5);
  // A row that differs from its neighbours splits its run.
  A.Empty();
  for (int i = 1; i <= A.total; ++i) {
    A.Add(i, i, 1.0f);
    if (i < A.total) A.Add(i, i + 1, 2.0f);
  }
  A.Add(50, 52, 1.0f);
  const int covered = A.BuildStencil();
  EXPECT_EQ(covered, A.total - 2);  // row 50 alone and the last row
  MultiVector<float> x(A.dims), y(A.dims), want(A.dims);
  for (int i = 1; i <= A.total; ++i) x[i] = static_cast<float>(i % 7) - 3.0f;
  A.Multiply(x, y);
  A.DropStencil();
  A.Multiply(x, want);
  EXPECT_TRUE(SameBits(y, want));
  // Double rows never take the copy.
  SparseMatrix<double> D(Dims({12}));
  for (int i = 1; i <= 12; ++i) D.Add(i, i, 1.0);
  EXPECT_EQ(D.BuildStencil(), 0);
  EXPECT_FALSE(D.HasStencil());
}

// The copy stands for the rows only until the matrix writes them: its own
// writes drop it, a swap takes it along, a copy of the matrix has none.
TEST(SparseMatrix, WritesDropTheStencilCopy) {
  struct Case {
    const char* name;
    void (*write)(SparseMatrix<float>&);
  };
  const Case kCases[] = {
      {"Add", [](SparseMatrix<float>& A) { A.Add(30, 31, 0.25f); }},
      {"Insert on the diagonal", [](SparseMatrix<float>& A) { A.Insert(40, 40, 3.0f); }},
      {"Empty", [](SparseMatrix<float>& A) { A.Empty(); }},
      {"Delete", [](SparseMatrix<float>& A) {
         A.Delete();
         A.Reset(Dims({12, 5, 4}));
       }},
      {"Reset", [](SparseMatrix<float>& A) { A.Reset(Dims({12, 5, 4})); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    StencilMatrix(12, 5, 4, 9u, A);
    ASSERT_GT(A.BuildStencil(), 0);
    c.write(A);
    EXPECT_FALSE(A.HasStencil());
    MultiVector<float> x(A.dims), y(A.dims), want(A.dims);
    for (int i = 1; i <= A.total; ++i) x[i] = 1.0f + static_cast<float>(i % 5);
    A.Multiply(x, y);
    SparseMatrix<float> fresh(A);
    fresh.Multiply(x, want);
    EXPECT_TRUE(SameBits(y, want));
  }
  SparseMatrix<float> A, B;
  StencilMatrix(12, 5, 4, 9u, A);
  A.BuildStencil();
  SparseMatrix<float> copy(A);
  EXPECT_FALSE(copy.HasStencil());
  B.Swap(A);
  EXPECT_TRUE(B.HasStencil());
  EXPECT_FALSE(A.HasStencil());
  MultiVector<float> x(B.dims), y(B.dims), want(B.dims);
  for (int i = 1; i <= B.total; ++i) x[i] = 0.5f * static_cast<float>(i % 9);
  B.Multiply(x, y);
  copy.Multiply(x, want);
  EXPECT_TRUE(SameBits(y, want));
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
