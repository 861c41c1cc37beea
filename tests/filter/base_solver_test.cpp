#include "filter/base_solver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 1-D Laplacian-like matrix on 3 nodes.
void Fill(SparseMatrix<float>& a) {
  Array<int> d(1);
  d[1] = 3;
  a.Reset(d);
  for (int i = 1; i <= 3; ++i) {
    a.Add(i, i, 2.0f);
    if (i > 1) a.Add(i, i - 1, -1.0f);
    if (i < 3) a.Add(i, i + 1, -1.0f);
  }
}

TEST(BaseSolver, ResidualAndItsNorm) {
  SparseMatrix<float> a;
  Fill(a);
  MultiVector<float> b(3), x(3), r;
  x[1] = 1.0f;
  x[2] = 2.0f;
  x[3] = 3.0f;
  b[1] = 3.0f;
  b[2] = 1.0f;
  b[3] = 4.0f;
  BaseSolver<float> s;
  ASSERT_EQ(s.CalcResidual(a, b, x, r), 0);
  // A x = (0, 0, 4)
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r[1], 3.0f);
  EXPECT_EQ(r[2], 1.0f);
  EXPECT_EQ(r[3], 0.0f);
  EXPECT_FLOAT_EQ(s.ErrorNorm(a, b, x), std::sqrt(10.0f));
}

// The norm is the single-precision Norm of the residual CalcResidual forms,
// to the bit: each square rounded, then added. Short vectors, where the
// rounding of one square shows in the sum, and a long one.
TEST(BaseSolver, ErrorNormIsTheNormOfTheResidual) {
  for (int n : {2, 3, 5, 5000}) {
    for (int seed = 0; seed < (n > 100 ? 1 : 300); ++seed) {
      SCOPED_TRACE(n * 1000 + seed);
      Array<int> d(1);
      d[1] = n;
      SparseMatrix<float> a(d);
      MultiVector<float> b(d), x(d), r;
      for (int i = 1; i <= n; ++i) {
        const int k = i + 31 * seed;
        a.Add(i, i, 2.0f + 0.001f * static_cast<float>(k % 97));
        if (i > 1) a.Add(i, i - 1, -0.7f - 0.0001f * static_cast<float>(k % 13));
        b[i] = static_cast<float>((k * 37) % 101) / 7.0f;
        x[i] = static_cast<float>((k * 11) % 29) / 3.0f;
      }
      BaseSolver<float> s;
      ASSERT_EQ(s.CalcResidual(a, b, x, r), 0);
      ASSERT_EQ(s.ErrorNorm(a, b, x), Norm(r));
    }
  }
}

TEST(BaseSolver, ProjectedNormCountsActiveBoundsAsZeroAndViolationsAsTheirSize) {
  SparseMatrix<float> a;
  Fill(a);
  MultiVector<float> b(3), x(3);
  b.SetOne();
  BaseSolver<float> s;
  s.obstacle.Reset(3);
  s.obstacle[1] = 1.0f;
  s.obstacle[2] = 2.0f;
  s.obstacle[3] = 3.0f;
  x = s.obstacle;
  EXPECT_EQ(s.ProjectedErrorNorm(a, b, x), 0.0f);

  // x2 below its bound by 0.5, x3 above it: residual there.
  x[2] = 1.5f;
  x[3] = 4.0f;
  // A x = (2 - 1.5, -1 + 3 - 4, -1.5 + 8) = (0.5, -2, 6.5); r3 = 1 - 6.5
  const float expect = std::sqrt(0.5f * 0.5f + 5.5f * 5.5f);
  EXPECT_FLOAT_EQ(s.ProjectedErrorNorm(a, b, x), expect);
}

TEST(BaseSolver, VectorsThatDoNotFitGiveAnErrorNotARead) {
  SparseMatrix<float> a;
  Fill(a);
  MultiVector<float> b(3), x(3), shortV(2), r;
  BaseSolver<float> s;
  EXPECT_NE(s.CalcResidual(a, shortV, x, r), 0);
  EXPECT_NE(s.CalcResidual(a, b, shortV, r), 0);
  EXPECT_LT(s.ErrorNorm(a, b, shortV), 0.0f);
  EXPECT_LT(s.ProjectedErrorNorm(a, b, x), 0.0f);  // no obstacle set
}

}  // namespace

namespace {

// The norm is summed straight from b and A x; it must be the norm of the
// residual CalcResidual forms, to the bit.
TEST(BaseSolver, ErrorNormIsTheNormOfTheFormedResidual) {
  Array<int> d(1);
  d[1] = 400;
  SparseMatrix<float> a(d);
  for (int i = 1; i <= 400; ++i) {
    a.Add(i, i, 2.5f + 0.01f * static_cast<float>(i % 7));
    if (i > 1) a.Add(i, i - 1, -1.1f);
    if (i < 400) a.Add(i, i + 1, -0.9f + 0.001f * static_cast<float>(i % 13));
  }
  MultiVector<float> b(400), x(400), r;
  for (int i = 1; i <= 400; ++i) {
    b[i] = std::sin(0.37f * static_cast<float>(i));
    x[i] = std::cos(0.11f * static_cast<float>(i)) * 1e3f;
  }
  BaseSolver<float> s;
  ASSERT_EQ(s.CalcResidual(a, b, x, r), 0);
  EXPECT_EQ(s.ErrorNorm(a, b, x), Norm(r));
}

}  // namespace
