/*
 * Checks the sweeps of a Smoother on small systems A x = b: Smoothen updates x in place and
 * returns 0 after a sweep, or 1 when the type is none or unknown. Results are compared with
 * hand-computed values, a plain scalar loop, a residual norm or a fresh smoother. Position 1 of a
 * row holds the diagonal and the couplings follow it. The smoother keeps its node order and
 * factors between calls, so a test that changes the matrix also checks that they are replaced.
 */
#include "filter/smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/filter/model_problem.h"

namespace {

// The second update already uses the first: x[1] = (3 + 0) / 4 = 0.75, then x[2] = (3 + 0.75) / 4
// = 0.9375.
TEST(Smoother, OneLexicographicSweepOnTwoByTwo) {
  SparseMatrix<float> A = FromDense(2, {4, -1, -1, 4});
  MultiVector<float> b = Vec({3, 3});
  MultiVector<float> x = Vec({0, 0});
  Smoother<float> s;
  EXPECT_EQ(s.Smoothen(A, b, x), 0);
  EXPECT_EQ(x[1], 0.75f);
  EXPECT_EQ(x[2], 0.9375f);
}

// Each update sums its row with one rounding per term (fused multiply-add),
// in position order, from the values of this sweep.
TEST(Smoother, SweepsEqualThePlainUpdateToTheBit) {
  SparseMatrix<float> A;
  ModelProblem(7, 6, 5, 0.9f, A);
  // Scales the couplings by uneven factors from 1 to 1.16, so that a different order of summation
  // can show in the rounding. Starting at position 2 leaves the diagonal as it is.
  for (int i = 1; i <= A.total; ++i)
    for (int k = 2; k <= A.data[i].count; ++k)
      A.data[i].values[k] *= 1.0f + 0.01f * static_cast<float>((3 * i + k) % 17);
  MultiVector<float> b(A.dims), x0(A.dims);
  for (int i = 1; i <= b.total; ++i) {
    b[i] = static_cast<float>((i * 37) % 13) / 13.0f;
    x0[i] = static_cast<float>((i * 11) % 7) / 7.0f - 0.4f;
  }
  for (SmoothingTypes t : {SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL, SMOOTH_ORDERED_GAUSS_SEIDEL}) {
    SCOPED_TRACE(t);
    Smoother<float> s;
    s.type = t;
    MultiVector<float> x(x0), y(x0);
    for (int sweep = 0; sweep < 2; ++sweep) {
      s.Smoothen(A, b, x);
      for (int k = 1; k <= y.total; ++k) {
        // The order is read after Smoothen, which fills it during the first sweep. Writing y in
        // place lets later nodes see the values of this sweep.
        const int i = t == SMOOTH_ORDERED_GAUSS_SEIDEL ? s.order[k] : k;
        const Line<float>& row = A.data[i];
        float sigma = 0.0f;
        for (int m = 2; m <= row.count; ++m)
          sigma = std::fmaf(row.values[m], y[row.columns[m]], sigma);
        y[i] = (b[i] - sigma) / row.values[1];
      }
    }
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(x[i], y[i]) << "at " << i;
  }
}

// Dividing by the zero diagonal of node 2 is avoided by skipping its update: the node number is
// printed, x[2] stays 7, and the sweep still returns 0.
TEST(Smoother, ZeroDiagonalIsReportedAndTheNodeKept) {
  SparseMatrix<float> A = FromDense(2, {4, -1, -1, 0});
  MultiVector<float> b = Vec({3, 3});
  MultiVector<float> x = Vec({0, 7});
  for (SmoothingTypes t : {SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL, SMOOTH_ORDERED_GAUSS_SEIDEL}) {
    SCOPED_TRACE(t);
    Smoother<float> s;
    s.type = t;
    x[2] = 7.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.Smoothen(A, b, x), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Gauss-Seidel-Error: Diagonal has zero element!\n2\n");
    EXPECT_EQ(x[2], 7.0f);
  }
}

TEST(Smoother, LayeredOrderStartsAtTheCentre) {
  struct Case {
    int n;
    std::vector<int> order;
  };
  // The order begins at the middle node and then alternates one step above and one below: for n =
  // 5 that is 3, then 4 and 2, then 5 and 1.
  const Case kCases[] = {{3, {2, 3, 1}}, {5, {3, 4, 2, 5, 1}}, {1, {1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    Smoother<float> s;
    MultiVector<float> x(c.n);
    s.OrderLayered(x);
    ASSERT_EQ(s.order.length, c.n);
    EXPECT_EQ(std::vector<int>(s.order.data + 1, s.order.data + 1 + c.n), c.order);
  }
}

TEST(Smoother, NoneAndUnknownTypesLeaveXAlone) {
  SparseMatrix<float> A = FromDense(2, {4, -1, -1, 4});
  MultiVector<float> b = Vec({3, 3});
  MultiVector<float> x = Vec({1, 2});
  Smoother<float> s;
  s.type = SMOOTH_NONE;
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.Smoothen(A, b, x), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  s.type = static_cast<SmoothingTypes>(7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.Smoothen(A, b, x), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Smoothen: Unknown smoother type!\n");
  EXPECT_EQ(x[1], 1.0f);
  EXPECT_EQ(x[2], 2.0f);
}

TEST(Smoother, ProjectedSweepKeepsTheObstacle) {
  SparseMatrix<float> A = FromDense(3, {2, -1, 0, -1, 2, -1, 0, -1, 2});
  MultiVector<float> b = Vec({-4, 1, -4});
  MultiVector<float> x = Vec({0, 0, 0});
  Smoother<float> s;
  s.type = SMOOTH_PROJECTED_GAUSS_SEIDEL;
  // The obstacle is a lower bound applied at each update. In the first sweep x[1] = -4 / 2 = -2 is
  // lifted to -0.5, x[2] becomes (1 - 0.5) / 2 = 0.25, and x[3] = -1.875 is lifted to -0.5.
  s.obstacle = Vec({-0.5f, -0.5f, -0.5f});
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.Smoothen(A, b, x), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_GE(x[i], -0.5f);
  }
  EXPECT_EQ(x[1], -0.5f);
}

TEST(Smoother, IncompleteFactorsOfAOneDimensionalGrid) {
  SparseMatrix<float> A = FromDense(4, {2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 2});
  Smoother<float> s;
  s.BuildILU(A);
  // Eliminating a tridiagonal matrix creates no new entries, so these are the exact pivots: each
  // is 2 minus the inverse of the one before, as in 2 - 1 / 2 = 1.5 and 2 - 1 / 1.5 = 1.3333.
  const float pivots[] = {2.0f, 1.5f, 1.3333334f, 1.25f};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(s.upper.data[i].values[1], pivots[i - 1]);
    EXPECT_EQ(s.lower.data[i].columns[1], i);
    EXPECT_EQ(s.lower.data[i].values[1], 1.0f);
    if (i > 1) {
      ASSERT_EQ(s.lower.data[i].count, 2);
      EXPECT_FLOAT_EQ(s.lower.data[i].values[2], -1.0f / pivots[i - 1]);
    }
  }
  // Steps reduce the residual of a diagonally dominant 2-D problem.
  SparseMatrix<float> B;
  ModelProblem(6, 6, 1, 0.1f, B);
  MultiVector<float> b = Filled(B.dims, 1.0f), x = Filled(B.dims, 0.0f);
  Smoother<float> ilu;
  ilu.type = SMOOTH_ILU;
  const float before = ilu.ErrorNorm(B, b, x);
  for (int k = 0; k < 3; ++k) ilu.Smoothen(B, b, x);
  EXPECT_LT(ilu.ErrorNorm(B, b, x), 0.1f * before);
}

// A smoother keeps its factors and order for its matrix; handed a matrix of
// another size it sweeps as a fresh smoother would, never with the old ones.
TEST(Smoother, MatrixOfAnotherSizeGetsItsOwnFactorsAndOrder) {
  for (SmoothingTypes t : {SMOOTH_ILU, SMOOTH_ORDERED_GAUSS_SEIDEL}) {
    SCOPED_TRACE(t);
    SparseMatrix<float> small, large;
    ModelProblem(3, 3, 3, 1.0f, small);
    ModelProblem(5, 4, 3, 1.0f, large);
    Smoother<float> used, fresh;
    used.type = fresh.type = t;
    MultiVector<float> bs = Filled(small.dims, 1.0f), xs = Filled(small.dims, 0.0f);
    // This sweep leaves factors or an order for 27 nodes in the smoother; the next matrix has 60,
    // so reusing them would show as a difference from the fresh smoother.
    used.Smoothen(small, bs, xs);
    MultiVector<float> b = Filled(large.dims, 1.0f);
    MultiVector<float> x = Filled(large.dims, 0.0f), y = Filled(large.dims, 0.0f);
    EXPECT_EQ(used.Smoothen(large, b, x), 0);
    fresh.Smoothen(large, b, y);
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(x[i], y[i]) << "at " << i;
  }
}

}  // namespace
