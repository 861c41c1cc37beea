/*
 * Runs the multigrid solver on small model problems and checks its return codes, its iterates and
 * the text it prints. A test sets the options through Configure, builds the level hierarchy from a
 * matrix and then solves. The order matters, because the full and projected variants must be
 * chosen before the hierarchy is built. Cycles are counted from the "n = " lines in the captured
 * output, so the tests depend on the wording of that output. Some tests measure convergence, some
 * compare two solves bit by bit, and others feed in input that the solver must refuse.
 */
#include "filter/multigrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/filter/model_problem.h"

namespace {

struct Settings {
  LabellingTypes labelling = LABEL_REGULAR;
  InterpolationTypes interpolation = INTERPOLATION_MATRIX_DEPENDENT;
  RestrictionTypes restriction = RESTRICTION_MATRIX_DEPENDENT;
  SmoothingTypes smoothing = SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL;
  CycleTypes cycle = V_CYCLE;
  SolverTypes solver = SOLVE_BICGSTAB;
  double threshold = 0.5;
  int levels = 3;
  double tolerance = 1e-4;
  int maxIterations = 50;
  int full = 0;
  int projected = 0;  // with a bound far below the solution
};

// Set up as the diffusion filter does, with the given changes.
int Configure(Multigrid<float>& mg, const Settings& s) {
  mg.tolerance = s.tolerance;
  const int r = mg.Initialise(s.labelling, s.interpolation, s.restriction, s.threshold, s.smoothing,
                              2, 2, s.cycle, s.solver, NODE_UNKNOWNS, s.levels);
  mg.maxIterations = s.maxIterations;
  mg.buildProlongation = 1;
  mg.buildRestriction = 1;
  mg.fullMultigrid = s.full;
  mg.projected = s.projected;
  return r;
}

// A right-hand side with structure in it.
MultiVector<float> Rhs(const Array<int>& dims) {
  // Vectors count from 1 to total. The values repeat every 11 elements and stay between 0 and
  // 10/11: element 1 gets 37 % 11 = 4, so 4/11, element 2 gets 8/11 and element 11 gets 0.
  MultiVector<float> b(dims);
  for (int i = 1; i <= b.total; ++i) b[i] = static_cast<float>((i * 37) % 11) / 11.0f;
  return b;
}

// Counts the places where the text occurs. The search resumes one character after each hit, so
// overlapping hits would count too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// What a solve leaves behind: the code of the build if that failed, otherwise of the solve, the
// number of cycles printed, and the final error divided by the initial one.
struct SolveRun {
  int result;
  int cycles;
  float reduction;
  std::string out;
};

// Builds and solves an n by n by n model problem, starting from x = b. Stdout is captured from
// before Configure to after the last norm, and gtest allows one capture at a time, so a caller
// must not hold one open.
SolveRun SolveModel(int n, const Settings& s, float tau = 2.0f) {
  SparseMatrix<float> A;
  ModelProblem(n, n, n, tau, A);
  MultiVector<float> b = Rhs(A.dims);
  MultiVector<float> x(b);
  Multigrid<float> mg;
  testing::internal::CaptureStdout();
  Configure(mg, s);
  // The bound needs one element per unknown and has to be in place before the first error norm,
  // since the projected variant measures its error with it.
  if (s.projected) mg.obstacle = Filled(A.dims, -1e6f);
  SolveRun run;
  run.result = mg.BuildMatrixHierarchy(A);
  const float e0 = mg.ErrorNorm(A, b, x);
  if (run.result == 0) run.result = mg.Solve(b, x);
  run.reduction = mg.ErrorNorm(A, b, x) / e0;
  run.out = testing::internal::GetCapturedStdout();
  // A solve prints one "n = " line per finished cycle, so a start that is already solved counts as
  // 0.
  run.cycles = Count(run.out, "n = ");
  return run;
}

// The hierarchy keeps stencil copies of its levels for the products; a
// solve with them ends on the bits and the printout of a solve without.
TEST(Multigrid, StencilCopiesKeepTheBitsOfTheSolve) {
  struct Case {
    const char* name;
    int n;
    int levels;
  };
  // A single level is never coarsened, so the even size 14 is allowed there. Three levels from 17
  // need odd sizes on the way down: 17, 9, 5.
  const Case kCases[] = {{"one level", 14, 1}, {"three levels", 17, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(c.n, c.n, c.n, 2.0f, A);
    // Nonsymmetric, and every value rounds differently.
    for (int i = 1; i <= A.total; ++i)
      for (int k = 2; k <= A.data[i].count; ++k)
        A.data[i].values[k] *= 1.0f + 0.001f * static_cast<float>((i * 7 + k) % 13);
    MultiVector<float> b = Rhs(A.dims);
    Settings s;
    s.levels = c.levels;
    s.tolerance = 1e-6;
    std::string out[2];
    MultiVector<float> x[2] = {MultiVector<float>(b), MultiVector<float>(b)};
    for (int run = 0; run < 2; ++run) {
      Multigrid<float> mg;
      Configure(mg, s);
      testing::internal::CaptureStdout();
      const int built = mg.BuildMatrixHierarchy(A);
      // Without this check the test could pass emptily: if the finest level had no stencil copy,
      // both runs would take the same path.
      EXPECT_TRUE(mg.matrices[c.levels].HasStencil());
      if (run == 1)
        for (int k = 1; k <= c.levels; ++k) mg.matrices[k].DropStencil();
      // The -1 makes a failed build fail the check on the solve as well, without solving on an
      // incomplete hierarchy.
      const int solved = built == 0 ? mg.Solve(b, x[run]) : -1;
      out[run] = testing::internal::GetCapturedStdout();
      EXPECT_EQ(built, 0);
      EXPECT_EQ(solved, 0) << out[run];
    }
    EXPECT_EQ(out[0], out[1]);
    ASSERT_EQ(x[0].total, x[1].total);
    // The comparison starts at data + 1 because element 0 is not an unknown. Comparing bytes is
    // stricter than ==, which takes 0 and -0 as equal.
    EXPECT_EQ(std::memcmp(x[0].data + 1, x[1].data + 1, sizeof(float) * x[0].total), 0);
  }
}

TEST(Multigrid, LevelsOfARegularHierarchy) {
  SparseMatrix<float> A;
  ModelProblem(9, 9, 9, 2.0f, A);
  Multigrid<float> mg;
  Configure(mg, Settings());
  testing::internal::CaptureStdout();
  EXPECT_EQ(mg.BuildMatrixHierarchy(A), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Levels are numbered from the coarsest up, and each coarsening takes n points per direction to
  // (n + 1) / 2: 9, 5, 3, which gives 729, 125 and 27 nodes. The single string also fixes the
  // order of the lines.
  EXPECT_NE(out.find("Level 3: 729 nodes\nLevel 2: 125 nodes\nLevel 1: 27 nodes\n"),
            std::string::npos)
      << out;
}

// The cycle count of a working multigrid does not grow with the grid; a
// long time step makes the problem nearly the Laplacian's.
TEST(Multigrid, ModelProblemConvergesInAboutTheSameCyclesOnEveryGrid) {
  struct Case {
    int n;
    int levels;
  };
  // Each size halves to an odd one until the coarsest level: 33 with 5 levels goes 33, 17, 9, 5,
  // 3. The first case is the reference for the cycle counts below.
  const Case kCases[] = {{17, 3}, {17, 4}, {33, 3}, {33, 4}, {33, 5}};
  std::vector<int> cycles;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.n << "^3, " << c.levels << " levels");
    Settings s;
    s.levels = c.levels;
    s.tolerance = 1e-6;
    const SolveRun run = SolveModel(c.n, s, 1000.0f);
    EXPECT_EQ(run.result, 0) << run.out;
    EXPECT_LT(run.reduction, 1e-6f);
    // A coarse solve that finds no solution prints a warning but does not by itself end the
    // cycles, so the return code alone would not show it.
    EXPECT_EQ(Count(run.out, "Warning"), 0);
    cycles.push_back(run.cycles);
  }
  for (int c : cycles) {
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 12);
    // Both grid size and depth may change the count by at most 2 against the first case. The limit
    // of 12 above also catches a count that is steady but high.
    EXPECT_LE(std::abs(c - cycles[0]), 2) << "17^3 needs " << cycles[0] << " cycles";
  }
}

TEST(Multigrid, EveryVariantOfTheHierarchyConverges) {
  struct Case {
    const char* name;
    Settings s;
  };
  std::vector<Case> cases;
  // Applies a change to fresh default settings, so no case inherits anything from the one before.
  // The parameter is auto because every lambda has its own type.
  auto add = [&](const char* name, auto change) {
    Settings s;
    change(s);
    cases.push_back({name, s});
  };
  add("filter settings", [](Settings&) {});
  add("W-cycle", [](Settings& s) { s.cycle = W_CYCLE; });
  add("geometric labelling", [](Settings& s) { s.labelling = LABEL_GEOMETRIC; });
  add("Ruge-Stueben labelling", [](Settings& s) {
    s.labelling = LABEL_RUGE_STUEBEN;
    s.threshold = 0.25;
  });
  add("bilinear interpolation", [](Settings& s) {
    s.interpolation = INTERPOLATION_BILINEAR;
    s.restriction = RESTRICTION_BILINEAR;
  });
  // This variant gets more cycles and a looser tolerance than the defaults; the check on the
  // reduction below follows the tolerance of the case.
  add("injection restriction", [](Settings& s) {
    s.restriction = RESTRICTION_INJECTION;
    s.maxIterations = 200;
    s.tolerance = 1e-3;
  });
  add("copied restriction", [](Settings& s) { s.restriction = RESTRICTION_COPY; });
  add("layered Gauss-Seidel", [](Settings& s) { s.smoothing = SMOOTH_ORDERED_GAUSS_SEIDEL; });
  add("Gauss-Seidel coarse solve", [](Settings& s) { s.solver = SOLVE_GAUSS_SEIDEL; });
  add("full multigrid", [](Settings& s) { s.full = 1; });
  add("projected", [](Settings& s) {
    s.projected = 1;
    s.smoothing = SMOOTH_PROJECTED_GAUSS_SEIDEL;
    s.tolerance = 1e-3;
  });
  add("full projected", [](Settings& s) {
    s.projected = 1;
    s.full = 1;
    s.smoothing = SMOOTH_PROJECTED_GAUSS_SEIDEL;
    s.tolerance = 1e-3;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SolveRun run = SolveModel(9, c.s);
    EXPECT_EQ(run.result, 0) << run.out.substr(0, 2000);
    // The solver compares the error with tolerance times the initial error, while the reduction is
    // a rounded float quotient. The factor leaves room for that rounding: a tolerance of 1e-4
    // passes below 1.0001e-4.
    EXPECT_LT(run.reduction, c.s.tolerance * 1.0001);
  }
}

TEST(Multigrid, StoppingRules) {
  SparseMatrix<float> A;
  ModelProblem(9, 9, 9, 2.0f, A);
  MultiVector<float> b = Rhs(A.dims);
  {
    SCOPED_TRACE("solved start");
    // With b and x both zero the residual is exactly 0. A purely relative test would ask whether 0
    // < tolerance * 0, which is false, so this start needs the absolute limit to end without a
    // cycle.
    MultiVector<float> x = Filled(A.dims, 0.0f);
    MultiVector<float> zero = Filled(A.dims, 0.0f);
    Multigrid<float> mg;
    testing::internal::CaptureStdout();
    Configure(mg, Settings());
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(zero, x), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "n = "), 0);
    EXPECT_NE(out.find("Initial error: 0\n"), std::string::npos) << out;
  }
  {
    SCOPED_TRACE("cycle limit");
    Settings s;
    // No float solve gets this far down, so only the cycle limit can end the loop. The counter
    // starts at 1 and stops on reaching the limit: 4 allows cycles 1, 2 and 3, and the result is
    // 1.
    s.tolerance = 1e-30;
    s.maxIterations = 4;
    MultiVector<float> x(b);
    Multigrid<float> mg;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(b, x), 1);
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "n = "), 3);
  }
  {
    SCOPED_TRACE("first cycle below the tolerance");
    Settings s;
    // Halving the error is enough here, which the first cycle achieves. The error is tested after
    // each cycle, so no second one may start.
    s.tolerance = 0.5;
    MultiVector<float> x(b);
    Multigrid<float> mg;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(b, x), 0);
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "n = "), 1);
  }
}

TEST(Multigrid, CoarseSolvesPerCycle) {
  struct Case {
    CycleTypes cycle;
    int solves;
  };
  // With the default 3 levels, the coarsest is reached through two recursions. Each level calls
  // the next one 0, 1 or 2 times, so the coarse solves number 0, 1 * 1 = 1 and 2 * 2 = 4.
  const Case kCases[] = {{NO_CYCLE, 0}, {V_CYCLE, 1}, {W_CYCLE, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cycle);
    Settings s;
    s.cycle = c.cycle;
    s.maxIterations = 2;  // one cycle
    const SolveRun run = SolveModel(9, s);
    EXPECT_EQ(Count(run.out, "BiCGstab steps: "), c.solves) << run.out;
  }
}

TEST(Multigrid, OneLevelIsOneBiCGstabRunPerCycle) {
  Settings s;
  s.levels = 1;
  s.tolerance = 0.01;
  // The size 6 is even, which is fine as nothing is coarsened; 6 * 6 * 6 gives the 216 nodes
  // expected below. The only level is also the coarsest, so a cycle is just the coarse solve.
  const SolveRun run = SolveModel(6, s);
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(run.out.find("Level 1: 216 nodes\nInitial error: "), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "Level "), 1);
  EXPECT_EQ(Count(run.out, "BiCGstab steps: "), run.cycles);
  EXPECT_GE(run.cycles, 1);
}

TEST(Multigrid, RefusesLevelCountsAndGridsItCannotUse) {
  struct Case {
    const char* name;
    int n;
    int levels;
    const char* message;
  };
  // The size 8 fails at the first coarsening. The size 7 passes it and becomes 4, which a third
  // level would have to coarsen again.
  const Case kCases[] = {
      {"no level", 9, 0, "at least 1"},
      {"negative levels", 9, -2, "at least 1"},
      {"even grid", 8, 2, "cannot be coarsened"},
      {"even on the second level", 7, 3, "cannot be coarsened"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(c.n, c.n, c.n, 2.0f, A);
    MultiVector<float> b = Rhs(A.dims);
    MultiVector<float> x(b);
    Multigrid<float> mg;
    Settings s;
    s.levels = c.levels;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    EXPECT_NE(mg.BuildMatrixHierarchy(A), 0);
    // Solving after the failed build is deliberate: the call must be refused too, and x must keep
    // its starting values.
    EXPECT_EQ(mg.Solve(b, x), SOLVER_BREAKDOWN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(x[i], b[i]);
  }
}

TEST(Multigrid, BreakdownOrNonFiniteDataStopsWithAFiniteIterate) {
  struct Case {
    const char* name;
    bool swap;  // a matrix on which BiCGstab breaks down at once
    bool nan;
  };
  const Case kCases[] = {{"coarse breakdown", true, false}, {"not a number", false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    if (c.swap) {
      // The matrix swaps the two unknowns. With b = (1, 0) and x = 0 the first residual is r = (1,
      // 0) and A r = (0, 1), so r * A r = 0, and the first BiCGstab step length would divide by
      // it.
      DenseToSparse(2, {0, 1, 1, 0}, A);
    } else {
      ModelProblem(5, 5, 5, 2.0f, A);
    }
    MultiVector<float> b = Filled(A.dims, 0.0f);
    b[1] = 1.0f;
    // Every < comparison with a NaN is false, so an error that is not a number never meets a
    // stopping test and has to be recognised separately.
    if (c.nan) b[3] = std::numeric_limits<float>::quiet_NaN();
    MultiVector<float> x = Filled(A.dims, 0.0f);
    for (int levels : {1, 2}) {
      // The matrix with two rows is tried with one level only, where the coarse solver meets it
      // directly.
      if (c.swap && levels > 1) continue;
      Multigrid<float> mg;
      Settings s;
      s.levels = levels;
      testing::internal::CaptureStdout();
      Configure(mg, s);
      mg.BuildMatrixHierarchy(A);
      EXPECT_EQ(mg.Solve(b, x), SOLVER_BREAKDOWN);
      // The text is not needed, but the capture must be closed before the next round opens one.
      testing::internal::GetCapturedStdout();
      for (int i = 1; i <= x.total; ++i) ASSERT_TRUE(std::isfinite(x[i]));
    }
  }
}

// The cycles written out with the level objects the hierarchy built: the
// solver's own work vectors must change nothing, for V- and W-cycles and
// the full-multigrid start.
struct PlainCycles {
  // The hierarchy must be built before use and outlive this object. Its smoothers, transfers and
  // coarse solver are used directly, while the vectors are made anew in every call.
  Multigrid<float>& mg;
  std::ostringstream out;

  // Improves x for A x = b on level k, in place: smooth, restrict the residual, solve for the
  // correction on level k - 1, add it back and smooth again. Level 1 ends the recursion with the
  // coarse solver.
  void Cycle(MultiVector<float>& b, MultiVector<float>& x, int k) {
    if (k == 1) {
      // The coarse solver prints to std::cout. Sending that into the same stream as the cycle
      // lines keeps the order of the output, which is compared as a whole. The old buffer must be
      // put back before returning.
      std::streambuf* old = std::cout.rdbuf(out.rdbuf());
      if (mg.coarseSolver.Solve(mg.matrices[1], b, x) != 0)
        std::cout << "Warning: No solution on coarse grid found!\n";
      std::cout.rdbuf(old);
      return;
    }
    SparseMatrix<float>& A = mg.matrices[k];
    for (int m = 0; m < mg.preSmoothing; ++m) mg.smoothers[k].Smoothen(A, b, x);
    MultiVector<float> r(x.dims);
    mg.CalcResidual(A, b, x, r);
    MultiVector<float> rc(mg.coarsePoints[k].Length());
    mg.prolongations[k].Restrict(A, mg.coarsePoints[k], rc, r);
    MultiVector<float> ec(rc.dims);
    // The cycle type serves as the number of recursions, 1 for V and 2 for W. The second pass of a
    // W-cycle continues from the ec that the first one left.
    for (int m = 0; m < static_cast<int>(mg.cycleType); ++m) Cycle(rc, ec, k - 1);
    MultiVector<float> e(x.dims);
    mg.prolongations[k].Prolong(A, mg.coarsePoints[k], ec, e);
    x = x + e;
    for (int m = 0; m < mg.postSmoothing; ++m) mg.smoothers[k].Smoothen(A, b, x);
  }

  // Repeats cycles until the error is small enough, and returns 0 then or 1 at the cycle limit.
  // The texts and the order of the float operations have to match the solver's, as both are
  // compared exactly.
  int Solve(MultiVector<float>& b, MultiVector<float>& x) {
    const int L = mg.levels;
    SparseMatrix<float>& A = mg.matrices[L];
    const float e0 = mg.ErrorNorm(A, b, x);
    out << "Initial error: " << e0 << "\n";
    const float eps16 = static_cast<float>(1e-16);
    int i = 0;
    // The absolute limit handles a start that is already solved. The relative test can only hold
    // here for a tolerance above 1.
    if (e0 < eps16 || e0 < mg.tolerance * e0) return 0;
    float ePrev = e0;
    for (i = 1; i < mg.maxIterations; ++i) {
      if (mg.fullMultigrid) {
        // A full cycle works on the residual, not on b: it is restricted down to level 1, solved
        // there, and carried up again, with two cycles on each level starting from the prolonged
        // coarser result. With 4 levels that makes 6 cycles for one printed line.
        std::vector<MultiVector<float> > rhs(L + 1);
        mg.CalcResidual(A, b, x, rhs[L]);
        for (int k = L; k >= 2; --k)
          mg.prolongations[k].Restrict(mg.matrices[k], mg.coarsePoints[k], rhs[k - 1], rhs[k]);
        MultiVector<float> u(mg.matrices[1].dims);
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        mg.coarseSolver.Solve(mg.matrices[1], rhs[1], u);
        std::cout.rdbuf(old);
        for (int k = 2; k <= L; ++k) {
          MultiVector<float> v(mg.matrices[k].dims);
          mg.prolongations[k].Prolong(mg.matrices[k], mg.coarsePoints[k], u, v);
          Cycle(rhs[k], v, k);
          Cycle(rhs[k], v, k);
          u = v;
        }
        // Since u solves for the residual, it is a correction and is added to x rather than
        // replacing it.
        x = x + u;
      } else {
        Cycle(b, x, L);
      }
      const float e = mg.ErrorNorm(A, b, x);
      // The rate compares with the previous cycle, but the stopping test with the initial error.
      const float rate = e / ePrev;
      out << "n = " << i << ": error: " << e << ", multigrid rate: " << rate << "\n";
      if (e < eps16 || e < mg.tolerance * e0) break;
      ePrev = e;
    }
    // A break leaves i below the limit, even in the last cycle allowed, so 1 means that the loop
    // ran out.
    return i == mg.maxIterations ? 1 : 0;
  }
};

TEST(Multigrid, SolveEqualsThePlainCyclesToTheBit) {
  struct Case {
    const char* name;
    CycleTypes cycle;
    int full;
    int levels;
    int maxIterations;
  };
  // The low cycle limits of the last two cases may end the loop before the tolerance is met. That
  // is fine, as the return code is compared with the one from the plain cycles.
  const Case kCases[] = {
      {"V, 3 levels", V_CYCLE, 0, 3, 50},
      {"W, 3 levels", W_CYCLE, 0, 3, 4},
      {"full, W, 4 levels", W_CYCLE, 1, 4, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(17, 17, 9, 1.5f, A);
    // Uneven couplings, so that every reordering of a sum shows.
    for (int i = 1; i <= A.total; ++i)
      for (int k = 2; k <= A.data[i].count; ++k)
        A.data[i].values[k] *= 1.0f + 0.003f * static_cast<float>((i + 7 * k) % 11);
    MultiVector<float> b = Rhs(A.dims);
    Settings s;
    s.cycle = c.cycle;
    s.full = c.full;
    s.levels = c.levels;
    s.maxIterations = c.maxIterations;
    s.tolerance = 1e-6;
    // Each side gets its own hierarchy from the same matrix and settings, so neither solve can
    // affect the other through shared work vectors.
    Multigrid<float> plain, solver;
    testing::internal::CaptureStdout();
    Configure(plain, s);
    Configure(solver, s);
    ASSERT_EQ(plain.BuildMatrixHierarchy(A), 0);
    ASSERT_EQ(solver.BuildMatrixHierarchy(A), 0);
    // Drops the output of the two builds, so that only the output of the solves is compared.
    testing::internal::GetCapturedStdout();
    MultiVector<float> x(b), y(b);
    PlainCycles cycles{plain, {}};
    const int expected = cycles.Solve(b, x);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.Solve(b, y), expected);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), cycles.out.str());
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(y[i], x[i]) << "at " << i;
  }
}

// The residual of a matrix with a column beyond its rows cannot be formed;
// the solve must not read that as convergence.
TEST(Multigrid, RefusesAMatrixWithAColumnBeyondItsRows) {
  for (int levels : {1, 2}) {
    SCOPED_TRACE(levels);
    SparseMatrix<float> A;
    DenseToSparse(3, {4, -1, 0, -1, 4, -1, 0, -1, 4}, A);
    // Row 2 now refers to unknown 5, while the vectors have only 3 elements.
    A.Insert(2, 5, -0.5f);
    MultiVector<float> b = Vec({1, 2, 3});
    MultiVector<float> x = Vec({0, 0, 0});
    Multigrid<float> mg;
    Settings s;
    s.levels = levels;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(b, x), SOLVER_BREAKDOWN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("entry in column 5"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "n = "), 0) << out;
  }
}

// The full cycles need the level vectors the hierarchy makes when the
// variant is chosen before it is built.
TEST(Multigrid, FullMultigridChosenAfterTheHierarchyIsRefused) {
  struct Case {
    const char* name;
    int fullBefore;
    int projectedBefore;
  };
  // Both variants are switched on after the build in both cases; the cases differ in what was
  // chosen before. The second shows that having chosen full multigrid alone does not cover the
  // projected form.
  const Case kCases[] = {{"full after", 0, 0}, {"projected after", 1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(5, 5, 5, 2.0f, A);
    MultiVector<float> b = Rhs(A.dims);
    MultiVector<float> x(b);
    Multigrid<float> mg;
    Settings s;
    s.levels = 2;
    s.full = c.fullBefore;
    s.projected = c.projectedBefore;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    ASSERT_EQ(mg.BuildMatrixHierarchy(A), 0);
    mg.fullMultigrid = 1;
    mg.projected = 1;
    // The bound has the right size, so the refusal can only come from the late choice.
    mg.obstacle = Filled(A.dims, -1e6f);
    EXPECT_EQ(mg.Solve(b, x), SOLVER_BREAKDOWN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("was not chosen before the hierarchy"), std::string::npos) << out;
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(x[i], b[i]);
  }
}

// Without a bound for every unknown the projected solve has no residual to
// measure; it must not report convergence.
TEST(Multigrid, ProjectedSolveRefusesAnObstacleThatDoesNotFit) {
  struct Case {
    const char* name;
    int obstacle;  // elements of the bound
    int full;
  };
  // The grid has 5 * 5 * 5 = 125 unknowns, so 124 elements leave exactly the last one without a
  // bound.
  const Case kCases[] = {{"no obstacle", 0, 0}, {"one short", 124, 0}, {"full, one short", 124, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(5, 5, 5, 2.0f, A);
    MultiVector<float> b = Rhs(A.dims);
    MultiVector<float> x(b);
    Multigrid<float> mg;
    Settings s;
    s.levels = 2;
    s.projected = 1;
    s.full = c.full;
    s.smoothing = SMOOTH_PROJECTED_GAUSS_SEIDEL;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    mg.obstacle.Reset(c.obstacle);
    for (int i = 1; i <= c.obstacle; ++i) mg.obstacle[i] = -1e6f;
    // The hierarchy still builds; the size of the bound is what the solve has to reject, before it
    // prints a cycle or changes x.
    ASSERT_EQ(mg.BuildMatrixHierarchy(A), 0);
    EXPECT_EQ(mg.Solve(b, x), SOLVER_BREAKDOWN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("obstacle of"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "n = "), 0) << out;
    for (int i = 1; i <= x.total; ++i) ASSERT_EQ(x[i], b[i]);
  }
}

}  // namespace

namespace {

// Taking the matrix over instead of copying it changes nothing of the
// solve: same output, same iterate to the bit; the given matrix is left
// without rows.
TEST(Multigrid, TakenOverMatrixSolvesAsTheCopiedOne) {
  // Holds copies of everything to be compared, because the solver and the given matrix end with
  // the lambda.
  struct Run {
    std::string out;
    MultiVector<float> x;
    SparseMatrix<float> finest;
    int rowsLeft;
  };
  auto solve = [](int levels, bool take) {
    Settings s;
    s.levels = levels;
    SparseMatrix<float> A;
    ModelProblem(17, 17, 17, 2.0f, A);
    // The right-hand side takes its size from A, so it is made before A may be given away.
    MultiVector<float> b = Rhs(A.dims);
    Run run;
    run.x = b;
    Multigrid<float> mg;
    testing::internal::CaptureStdout();
    Configure(mg, s);
    // std::move only selects the overload that takes the matrix over; emptying A is the work of
    // that overload.
    const int built = take ? mg.BuildMatrixHierarchy(std::move(A)) : mg.BuildMatrixHierarchy(A);
    if (built == 0) mg.Solve(b, run.x);
    run.out = testing::internal::GetCapturedStdout();
    run.finest = mg.matrices[levels];
    // Reading A after the move is the point here: 0 rows show that it was taken over, while a
    // silent copy would leave all 4913.
    run.rowsLeft = A.total;
    return run;
  };
  for (int levels : {1, 3}) {
    SCOPED_TRACE(testing::Message() << levels << " levels");
    const Run copied = solve(levels, false);
    const Run taken = solve(levels, true);
    EXPECT_EQ(taken.out, copied.out);
    EXPECT_EQ(taken.rowsLeft, 0);
    EXPECT_EQ(copied.rowsLeft, 17 * 17 * 17);
    ASSERT_EQ(taken.x.total, copied.x.total);
    for (int i = 1; i <= taken.x.total; ++i) ASSERT_EQ(taken.x[i], copied.x[i]) << i;
    const SparseMatrix<float>& M = taken.finest;
    const SparseMatrix<float>& C = copied.finest;
    ASSERT_EQ(M.total, C.total);
    // The largest column is kept beside the rows, so it has to come along when they are taken
    // over.
    EXPECT_EQ(M.largestColumn, C.largestColumn);
    for (int i = 1; i <= C.total; ++i) {
      ASSERT_EQ(M[i].count, C[i].count);
      for (int k = 1; k <= C[i].count; ++k) {
        ASSERT_EQ(M[i].columns[k], C[i].columns[k]);
        ASSERT_EQ(M[i].values[k], C[i].values[k]);
      }
    }
  }
}

}  // namespace
