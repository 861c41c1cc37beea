/*
 * Solves small linear systems with several methods and checks the iterate, the return code and the
 * printed lines. Solver fills in type, tolerance and limit; Solve then picks the method and
 * overwrites x, which also serves as the start value. For BiCGstab a reference loop written with
 * vector expressions supplies the iterate and the lines the solver must reproduce exactly. A
 * result of 0 means converged, 1 a reached limit or a refused call, and SOLVER_BREAKDOWN a step
 * that cannot be computed.
 */
#include "filter/direct_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/filter/model_problem.h"

namespace {

DirectSolver<float> Solver(SolverTypes type, double tolerance, int maxIterations) {
  DirectSolver<float> s;
  s.type = type;
  s.tolerance = tolerance;
  s.maxIterations = maxIterations;
  return s;
}

TEST(BiCGstab, SolvesASmallNonsymmetricSystem) {
  // Exact solution (1, 2, 3).
  SparseMatrix<float> A = FromDense(3, {4, 1, 0, -1, 5, 2, 0, -2, 6});
  // Row by row with (1, 2, 3): 4 + 2 = 6, -1 + 10 + 6 = 15, -4 + 18 = 14.
  MultiVector<float> b = Vec({6, 15, 14});
  MultiVector<float> x = Vec({0, 0, 0});
  DirectSolver<float> s = Solver(SOLVE_BICGSTAB, 1e-6, 10000);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.Solve(A, b, x), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(x[1], 1.0f, 1e-5f);
  EXPECT_NEAR(x[2], 2.0f, 1e-5f);
  EXPECT_NEAR(x[3], 3.0f, 1e-5f);
  EXPECT_NE(out.find("BiCGstab steps: "), std::string::npos) << out;
}

TEST(BiCGstab, StepCountsOfTheStoppingRules) {
  struct Case {
    const char* name;
    std::vector<float> start;
    double tolerance;
    int maxIterations;
    int result;
    const char* lastLine;
  };
  // A = 2 I, b = (2, 4): the solution is (1, 2).
  const Case kCases[] = {
      {"already solved", {1, 2}, 0.01, 100, 0, "BiCGstab steps: 0\n"},
      {"tolerance 1", {0, 0}, 1.0, 100, 0, "BiCGstab steps: 0\n"},
      {"limit 1", {0, 0}, 0.01, 1, 1, "BiCGstab steps: 1\n"},
      {"multiple of I", {0, 0}, 0.01, 100, 0, "1. criterion: BiCGstab steps: 1\n"},
  };
  // Tolerance 1 accepts the start, since the error is compared with 1 * e0. Limit 1 is reached
  // before a step is done. For the multiple of I, r = (2, 4) and A r = (4, 8) give alpha = 20 / 40
  // = 0.5, so r - 0.5 A r is zero and x lands on (1, 2) within the first step.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A = FromDense(2, {2, 0, 0, 2});
    MultiVector<float> b = Vec({2, 4});
    MultiVector<float> x = Vec(c.start);
    DirectSolver<float> s = Solver(SOLVE_BICGSTAB, c.tolerance, c.maxIterations);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.Solve(A, b, x), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string last(c.lastLine);
    // Without this check the subtraction below would wrap around for a short output.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    if (std::string(c.name) == "multiple of I") {
      // The first criterion ends the solve without the "error =" line, so nothing else is printed.
      EXPECT_EQ(out, last);
      EXPECT_EQ(x[1], 1.0f);
      EXPECT_EQ(x[2], 2.0f);
    }
  }
}

// The method step by step with the value-returning vector arithmetic; the
// solver must give the same iterate to the bit and the same lines.
TEST(BiCGstab, EqualsTheStepByStepMethod) {
  struct Case {
    const char* name;
    int n;
    double tolerance;
    int maxIterations;
    bool chunked;  // the solver's matrix multiplies its inner rows from the stencil copy
  };
  const Case kCases[] = {{"to the tolerance", 6, 1e-6, 10000, false},
                         {"cut by the limit", 7, 1e-9, 4, false},
                         {"loose", 5, 0.1, 100, false},
                         {"chunked, to the tolerance", 13, 1e-6, 10000, true},
                         {"chunked, cut by the limit", 12, 1e-9, 5, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(c.n, c.n - 1, c.n - 2, 0.7f, A);
    // Make it nonsymmetric: scale the upper couplings.
    for (int i = 1; i <= A.total; ++i)
      for (int k = 2; k <= A.data[i].count; ++k)
        if (A.data[i].columns[k] > i) A.data[i].values[k] *= 1.0f + 0.01f * static_cast<float>(k);
    MultiVector<float> b(A.dims);
    for (int i = 1; i <= b.total; ++i) b[i] = static_cast<float>((i * 37) % 13) / 13.0f - 0.3f;
    MultiVector<float> x0(A.dims);
    for (int i = 1; i <= x0.total; ++i) x0[i] = static_cast<float>((i * 11) % 7) / 7.0f;

    std::ostringstream lines;
    MultiVector<float> x(x0);
    int result = 0;
    {
      const float eps = static_cast<float>(1e-10);
      DirectSolver<float> base;
      MultiVector<float> t(A.dims);
      A.Multiply(x, t);
      MultiVector<float> r = b - t;
      const MultiVector<float> rh = r;
      const float e0 = base.ErrorNorm(A, b, x);
      float e = e0;
      int i = 0;
      MultiVector<float> p, v;
      float rho = 0, rhoPrev = 0, alpha = 0, omega = 0;
      bool iterate = !(e0 <= eps || e0 <= c.tolerance * e0);
      // The counter rises before a step, so a limit of 4 allows three: i is 1, 2 and 3 in the
      // loop, and reaching 4 ends it.
      if (iterate && ++i >= c.maxIterations) iterate = false;
      bool first = false;
      while (iterate) {
        rho = rh * r;
        // The first step has no rhoPrev or omega to divide by; beta exists from the second on.
        if (i == 1) {
          p = r;
        } else {
          const float beta = (rho / rhoPrev) * (alpha / omega);
          p = r + beta * (p - omega * v);
        }
        const MultiVector<float> ph = p;
        v.Reset(A.dims);
        A.Multiply(ph, v);
        alpha = rho / (rh * v);
        const MultiVector<float> s = r - alpha * v;
        // s is the residual after half a step. When it is already tiny, omega would be a quotient
        // of two near-zero products, so x takes the alpha part alone.
        if (Norm(s) < eps) {
          x = x + alpha * ph;
          lines << "1. criterion: BiCGstab steps: " << i << "\n";
          first = true;
          break;
        }
        const MultiVector<float> sh = s;
        MultiVector<float> ts(A.dims);
        A.Multiply(sh, ts);
        omega = (ts * s) / (ts * ts);
        // The grouping matters: float addition is not associative, and the comparison below is to
        // the bit.
        x = (x + alpha * ph) + omega * sh;
        r = s - omega * ts;
        rhoPrev = rho;
        // Measured from b and A x, not from the recurrence for r, which can drift away through
        // rounding.
        e = base.ErrorNorm(A, b, x);
        if (e <= eps || e <= c.tolerance * e0) break;
        if (++i >= c.maxIterations) break;
      }
      if (!first) {
        const float rel = e / e0;
        lines << "BiCGstab: error = " << e << ", rel.: " << rel << "\n";
        lines << "BiCGstab steps: " << i << "\n";
        // i equals the limit just when the limit ended the loop; a stop by tolerance leaves it
        // below.
        result = i == c.maxIterations ? 1 : 0;
      }
    }

    MultiVector<float> y(x0);
    DirectSolver<float> s = Solver(SOLVE_BICGSTAB, c.tolerance, c.maxIterations);
    if (c.chunked) {
      // Built after the reference loop, so that loop multiplied without the copy, and after the
      // couplings were scaled, so that the copy holds the scaled values. A result of 0 would leave
      // the chunked path untested.
      ASSERT_GT(A.BuildStencil(), 0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.Solve(A, b, y), result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), lines.str());
    for (int i = 1; i <= y.total; ++i) ASSERT_EQ(y[i], x[i]) << "at " << i;
  }
}

// r0 . A r0 = 0 from the start: the first step has no alpha.
TEST(BiCGstab, BreakdownStopsWithTheLastFiniteIterate) {
  struct Case {
    const char* name;
    std::vector<float> b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With b = (1, 0) the residual is (1, 0) and A turns it into (0, 1): their product is 0 and
  // alpha would be 1 / 0. With a NaN in b the error is NaN too, and comparisons with it are false,
  // so the tolerance rules cannot end the run.
  const Case kCases[] = {{"zero denominator", {1, 0}}, {"not a number", {nan, 1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A = FromDense(2, {0, 1, 1, 0});
    MultiVector<float> b = Vec(c.b);
    MultiVector<float> x = Vec({0, 0});
    DirectSolver<float> s = Solver(SOLVE_BICGSTAB, 1e-6, 10000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.Solve(A, b, x), SOLVER_BREAKDOWN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("BiCGstab: breakdown"), std::string::npos) << out;
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(x[2], 0.0f);
  }
}

TEST(DirectSolver, GaussSeidelAndIluReachTheirTolerances) {
  SparseMatrix<float> A;
  ModelProblem(5, 5, 5, 0.5f, A);
  MultiVector<float> b = Filled(A.dims, 1.0f);
  for (int i = 1; i <= b.total; i += 3) b[i] = -2.0f;
  struct Case {
    const char* name;
    SolverTypes type;
    double tolerance;
    double expected;  // residual reached
  };
  // The tolerance is read in two ways: by Gauss-Seidel relative to the starting error, by ILU as a
  // bound on the residual itself.
  const Case kCases[] = {{"Gauss-Seidel, relative", SOLVE_GAUSS_SEIDEL, 1e-4, 1e-4},
                         {"ILU, absolute", SOLVE_ILU, 1e-3, 1e-3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MultiVector<float> x = Filled(A.dims, 0.0f);
    DirectSolver<float> s = Solver(c.type, c.tolerance, 10000);
    // Taken before Solve overwrites x, as the relative bound needs the starting error.
    const float e0 = s.ErrorNorm(A, b, x);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.Solve(A, b, x), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const float e = s.ErrorNorm(A, b, x);
    if (c.type == SOLVE_GAUSS_SEIDEL) {
      EXPECT_LE(e, c.expected * e0);
      EXPECT_EQ(out.rfind("GaussSeidel steps: ", 0), 0u) << out;
    } else {
      EXPECT_LE(e, c.expected);
      EXPECT_EQ(out, "");
    }
  }
}

TEST(DirectSolver, UnknownTypeAndProjectedMinimumSweeps) {
  SparseMatrix<float> A = FromDense(2, {2, 0, 0, 2});
  MultiVector<float> b = Vec({2, 4});
  MultiVector<float> x = Vec({1, 2});
  DirectSolver<float> s = Solver(static_cast<SolverTypes>(2), 0.01, 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.Solve(A, b, x), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DirectSolver::Solve: Unknown solver type!\n");
  // Solved already, still five sweeps: a limit of 5 is reached, 6 is not.
  s.obstacle = Vec({0, 0});
  s.maxIterations = 5;
  EXPECT_EQ(s.SolveProjectedGaussSeidel(A, b, x), 1);
  s.maxIterations = 6;
  EXPECT_EQ(s.SolveProjectedGaussSeidel(A, b, x), 0);
  EXPECT_EQ(x[1], 1.0f);
  EXPECT_EQ(x[2], 2.0f);
  // A bound that misses an unknown is refused, not swept around.
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    s.obstacle.Reset(n);
    // (5, 7) does not solve the system, so a sweep over either unknown would move it: the first
    // would become 2 / 2 = 1.
    MultiVector<float> y = Vec({5, 7});
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.SolveProjectedGaussSeidel(A, b, y), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DirectSolver: obstacle of " + std::to_string(n) + " elements for 2 unknowns!\n");
    EXPECT_EQ(y[1], 5.0f);
    EXPECT_EQ(y[2], 7.0f);
  }
}

}  // namespace
