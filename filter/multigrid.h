/*
 * Solves A x = b by cycles over a chain of coarser matrices, either plainly or under an obstacle.
 * Initialise sets the options, BuildMatrixHierarchy derives the coarse matrices and work vectors,
 * and Solve repeats cycles until the error is small enough; the calls need this order, and Solve
 * checks the built flag. A cycle smooths, passes the residual down, solves on level 1 and carries
 * the correction back up. The full cycles start from the coarsest level instead and improve the
 * result on each finer one with ordinary cycles. The per-level arrays count from 1, and entry k of
 * prolongations and coarsePoints links level k to k - 1.
 */
#pragma once

#include <cmath>
#include <iostream>

#include "core/list.h"
#include "core/multi_array.h"
#include "filter/base_solver.h"
#include "filter/direct_solver.h"
#include "filter/prolongation.h"
#include "filter/smoother.h"
#include "filter/sparse_matrix.h"

// Number of visits of the next coarser level per visit of a level.
enum CycleTypes { NO_CYCLE = 0, V_CYCLE = 1, W_CYCLE = 2 };

// Algebraic multigrid for A x = b. Levels run from 1 (coarsest) to levels
// (the given matrix). Solve results: 0 converged, 1 cycle limit reached,
// SOLVER_BREAKDOWN when a coarse solve broke down, the residual stopped
// being finite or there is no hierarchy; x then holds the last finite
// iterate.
template <class T>
class Multigrid : public BaseSolver<T> {
 public:
  Array<Smoother<T> > smoothers;
  Array<Prolongation<T> > prolongations;
  DirectSolver<T> coarseSolver;
  CycleTypes cycleType = V_CYCLE;
  int preSmoothing = 0;
  int postSmoothing = 0;
  int levels = 0;
  // Initialise leaves this flag and buildRestriction as they are; set them before the hierarchy is
  // built, which is when they are read.
  int buildProlongation = 0;
  int buildRestriction = 0;
  // Overwritten by Initialise from the type of unknowns, so a value set before that call is lost.
  int labelPoints = 0;
  int projected = 0;
  // Set this and projected before BuildMatrixHierarchy: levelRhs and levelObstacles are allocated
  // there, and Solve refuses a full cycle without them.
  int fullMultigrid = 0;
  Array<SparseMatrix<T> > matrices;
  Array<List<int> > coarsePoints;
  Array<MultiVector<T> > levelRhs;
  Array<MultiVector<T> > levelObstacles;

  Multigrid() = default;

  // 1 for a level count below 1; the solver then stays unusable.
  int Initialise(LabellingTypes labelling, InterpolationTypes interpolation,
                 RestrictionTypes restriction, double threshold, SmoothingTypes smoothing, int pre,
                 int post, CycleTypes cycle, SolverTypes solver, TypeOfUnknowns unknowns,
                 int nrOfLevels) {
    built = 0;
    if (nrOfLevels < 1) {
      std::cout << "Multigrid::Initialise: The number of levels must be at least 1, not "
                << nrOfLevels << "!\n";
      levels = 0;
      return 1;
    }
    prolongations.Reset(nrOfLevels);
    for (int k = 1; k <= nrOfLevels; ++k) {
      Prolongation<T>& P = prolongations[k];
      P.labellingType = labelling;
      P.interpolationType = interpolation;
      P.threshold = threshold;
      P.typeOfUnknowns = unknowns;
      if (static_cast<int>(interpolation) != static_cast<int>(restriction)) {
        P.separateRestriction = 1;
        P.restrictionType = restriction;
      }
    }
    labelPoints = unknowns == NODE_UNKNOWNS ? 1 : 0;
    smoothers.Reset(nrOfLevels);
    for (int k = 1; k <= nrOfLevels; ++k) smoothers[k].type = smoothing;
    coarseSolver.maxIterations = 10000;
    coarseSolver.type = solver;
    // Copied once, so a tolerance changed after Initialise does not reach the coarse solver.
    coarseSolver.tolerance = this->tolerance;
    postSmoothing = post;
    cycleType = cycle;
    levels = nrOfLevels;
    preSmoothing = pre;
    return 0;
  }

  // The coarse matrices by coarse-point selection and Galerkin products.
  // Non-zero when a level cannot be coarsened (the message names why); the
  // solver then refuses to solve.
  int BuildMatrixHierarchy(SparseMatrix<T>& A) {
    if (!Initialised()) return 1;
    matrices[levels] = A;
    // An unequal row count is treated as a failed copy; built is still 0 here, so Solve will
    // refuse to run.
    if (matrices[levels].total != A.total) return 1003;
    return BuildCoarseLevels();
  }

  // The same with A's storage taken over instead of copied; A is left
  // without rows.
  int BuildMatrixHierarchy(SparseMatrix<T>&& A) {
    if (!Initialised()) return 1;
    matrices[levels].Swap(A);
    return BuildCoarseLevels();
  }

  int Solve(MultiVector<T>& b, MultiVector<T>& x) {
    if (!built) {
      std::cout << "Multigrid::Solve: No matrix hierarchy to solve with!\n";
      return SOLVER_BREAKDOWN;
    }
    SparseMatrix<T>& AL = matrices[levels];
    if (b.total != AL.total || x.total != AL.total) {
      std::cout << "Multigrid::Solve: vectors of " << b.total << " and " << x.total
                << " elements for " << AL.total << " unknowns!\n";
      return SOLVER_BREAKDOWN;
    }
    // The level vectors of the full cycles are made with the hierarchy.
    if (fullMultigrid &&
        (levelRhs.length < levels || (projected && levelObstacles.length < levels))) {
      std::cout << "Multigrid::Solve: The full multigrid was not chosen before the hierarchy "
                   "was built!\n";
      return SOLVER_BREAKDOWN;
    }
    // Column numbers index x, which has AL.total elements, so a larger one would reach past its
    // end.
    if (AL.largestColumn > AL.total) {
      std::cout << "Multigrid::Solve: a matrix of " << AL.total << " rows with an entry in column "
                << AL.largestColumn << "!\n";
      return SOLVER_BREAKDOWN;
    }
    if (projected && this->obstacle.total != AL.total) {
      std::cout << "Multigrid::Solve: obstacle of " << this->obstacle.total << " elements for "
                << AL.total << " unknowns!\n";
      return SOLVER_BREAKDOWN;
    }
    MultiVector<T> r;
    MultiVector<T> c;
    if (fullMultigrid) {
      r.Reset(x.dims);
      c.Reset(x.dims);
    }
    const T eps16 = static_cast<T>(1e-16);
    const T e0 = this->ErrorNorm(AL, b, x);
    std::cout << "Initial error: " << e0 << "\n";
    if (!std::isfinite(e0)) {
      std::cout << "Multigrid::Solve: The initial residual is not finite!\n";
      return SOLVER_BREAKDOWN;
    }
    int i = 0;
    // No cycle runs when the error starts below 1e-16; x keeps its starting value and i stays 0.
    if (!(e0 < eps16 || static_cast<double>(e0) < this->tolerance * static_cast<double>(e0))) {
      i = 1;
      T ePrev = e0;
      while (i < this->maxIterations) {
        // Saved before each cycle, so that one ending in a residual that is not finite can be
        // rolled back.
        CopyValues(x, kept);
        int cycle = 0;
        if (fullMultigrid) {
          this->CalcResidual(AL, b, x, r);
          if (projected) {
            // c is added to x, so its limit is what x leaves of the obstacle: obstacle 1 and x
            // 0.75 give 0.25.
            MultiVector<T> d = this->obstacle - x;
            FullProjectedMultigridCycle(r, d, c);
          } else {
            FullMultigridCycle(r, c);
          }
          x += c;
        } else {
          cycle = MultigridCycle(b, x);
        }
        const T e = projected ? this->ProjectedErrorNorm(AL, b, x) : this->ErrorNorm(AL, b, x);
        // Tested before the breakdown result, so the iterate has a finite residual when the
        // breakdown is reported.
        if (!std::isfinite(e)) {
          CopyValues(kept, x);
          std::cout << "Multigrid::Solve: Cycle " << i
                    << " gave a residual that is not finite, the previous iterate is kept!\n";
          return SOLVER_BREAKDOWN;
        }
        // ePrev cannot be zero: an error below eps16 would have ended the loop or kept it from
        // starting.
        const T rate = e / ePrev;
        std::cout << "n = " << i << ": error: " << e << ", multigrid rate: " << rate << "\n";
        if (cycle == SOLVER_BREAKDOWN) {
          std::cout << "Multigrid::Solve: The coarse solve broke down in cycle " << i << "!\n";
          return SOLVER_BREAKDOWN;
        }
        // Relative to the first error, not the previous one: e0 = 10 and a tolerance of 1e-6 stop
        // the loop below 1e-5. The break leaves i below maxIterations, which is how the return
        // value tells success.
        if (e < eps16 || static_cast<double>(e) < this->tolerance * static_cast<double>(e0)) break;
        ++i;
        ePrev = e;
      }
    }
    // With maxIterations = 5 the cycles are numbered 1 to 4, and i reaches 5 only when none of
    // them converged.
    return i == this->maxIterations ? 1 : 0;
  }

  int MultigridCycle(MultiVector<T>& b, MultiVector<T>& x) {
    if (projected) return ProjectedMultigridCycle(b, x, this->obstacle, levels);
    return MultigridCycle(b, x, levels);
  }

  // 1 when the coarse solve did not converge, SOLVER_BREAKDOWN when it broke down.
  int MultigridCycle(MultiVector<T>& b, MultiVector<T>& x, int k) {
    if (k == 1) {
      const int result = coarseSolver.Solve(matrices[1], b, x);
      if (result == 0) return 0;
      std::cout << "Warning: No solution on coarse grid found!\n";
      return result == SOLVER_BREAKDOWN ? SOLVER_BREAKDOWN : 1;
    }
    SparseMatrix<T>& Ak = matrices[k];
    Smoother<T>& S = smoothers[k];
    Prolongation<T>& P = prolongations[k];
    List<int>& list = coarsePoints[k];
    for (int m = 0; m < preSmoothing; ++m) S.Smoothen(Ak, b, x);
    // A level takes its work vectors from its own entry k, so the recursion into lower levels does
    // not reuse storage that is still needed here.
    MultiVector<T>& r = residual[k];
    Ak.Multiply(x, r);
    for (int m = 1; m <= r.total; ++m) r.data[m] = b.data[m] - r.data[m];
    MultiVector<T>& rc = coarseRhs[k];
    P.Restrict(Ak, list, rc, r);
    MultiVector<T>& ec = coarseCorrection[k];
    if (ec.total != rc.total) ec.Reset(rc.total);
    // The coarse unknown is a correction, so it starts from zero; the storage may still hold the
    // one from the last visit.
    ec.SetZero();
    // A coarse solve that merely failed to converge is not recorded; only a breakdown travels up
    // to Solve, after the correction has still been applied.
    int broke = 0;
    // ec carries over between visits, so the second one of a W cycle continues from the first.
    // With 4 levels a V cycle solves on level 1 once, a W cycle 2 * 2 * 2 = 8 times.
    for (int m = 0; m < static_cast<int>(cycleType); ++m)
      if (MultigridCycle(rc, ec, k - 1) == SOLVER_BREAKDOWN) broke = 1;
    MultiVector<T>& e = correction[k];
    P.Prolong(Ak, list, ec, e);
    x += e;
    for (int m = 0; m < postSmoothing; ++m) S.Smoothen(Ak, b, x);
    return broke ? SOLVER_BREAKDOWN : 0;
  }

  int FullMultigridCycle(MultiVector<T>& r, MultiVector<T>& c) {
    const int L = levels;
    // r is the residual of the current x, so c approximates the missing part of the solution, and
    // Solve adds it.
    levelRhs[L] = r;
    for (int k = L; k >= 2; --k)
      prolongations[k].Restrict(matrices[k], coarsePoints[k], levelRhs[k - 1], levelRhs[k]);
    MultiVector<T> u(matrices[1].dims);
    coarseSolver.Solve(matrices[1], levelRhs[1], u);
    // v enters its cycles with the prolonged coarser solution as starting guess. With a single
    // level the loop is skipped and c is the coarse solution.
    for (int k = 2; k <= L; ++k) {
      MultiVector<T> v(matrices[k].dims);
      prolongations[k].Prolong(matrices[k], coarsePoints[k], u, v);
      MultigridCycle(levelRhs[k], v, k);
      MultigridCycle(levelRhs[k], v, k);
      u = v;
    }
    c = u;
    return 0;
  }

  int ProjectedMultigridCycle(MultiVector<T>& b, MultiVector<T>& x, MultiVector<T>& psi, int k) {
    if (k == 1) {
      coarseSolver.obstacle = psi;
      if (coarseSolver.SolveProjectedGaussSeidel(matrices[1], b, x) != 0) {
        std::cout << "Warning: No solution on coarse grid found!\n";
        return 1;
      }
      return 0;
    }
    SparseMatrix<T>& Ak = matrices[k];
    Smoother<T>& S = smoothers[k];
    Prolongation<T>& P = prolongations[k];
    List<int>& list = coarsePoints[k];
    // A level can be entered with different obstacles, since the full cycle passes its own for
    // each level, so the smoother's must be set before the first sweep.
    S.obstacle = psi;
    for (int m = 0; m < preSmoothing; ++m) S.Smoothen(Ak, b, x);
    MultiVector<T> r;
    this->CalcResidual(Ak, b, x, r);
    const int nc = list.Length();
    // Local vectors, unlike in the plain cycle: the per-level work arrays are not used here.
    MultiVector<T> rc(nc);
    MultiVector<T> psiC(nc);
    P.Inject(list, psiC, psi);
    P.Inject(list, rc, r);
    MultiVector<T> ec(nc);
    for (int m = 0; m < static_cast<int>(cycleType); ++m)
      ProjectedMultigridCycle(rc, ec, psiC, k - 1);
    MultiVector<T> e(x.dims);
    P.Prolong(Ak, list, ec, e);
    x += e;
    for (int m = 0; m < postSmoothing; ++m) S.Smoothen(Ak, b, x);
    return 0;
  }

  int FullProjectedMultigridCycle(MultiVector<T>& r, const MultiVector<T>& d, MultiVector<T>& c) {
    const int L = levels;
    levelRhs[L] = r;
    levelObstacles[L] = d;
    for (int k = L; k >= 2; --k) {
      // Right-hand side and obstacle go down together from the finest level, since each step reads
      // what the one before wrote.
      prolongations[k].Inject(coarsePoints[k], levelRhs[k - 1], levelRhs[k]);
      prolongations[k].Inject(coarsePoints[k], levelObstacles[k - 1], levelObstacles[k]);
    }
    MultiVector<T> u(matrices[1].dims);
    coarseSolver.obstacle = levelObstacles[1];
    coarseSolver.SolveProjectedGaussSeidel(matrices[1], levelRhs[1], u);
    for (int k = 2; k <= L; ++k) {
      MultiVector<T> v(matrices[k].dims);
      prolongations[k].Prolong(matrices[k], coarsePoints[k], u, v);
      for (int m = 0; m < 4; ++m) ProjectedMultigridCycle(levelRhs[k], v, levelObstacles[k], k);
      u = v;
    }
    c = u;
    return 0;
  }

 private:
  int built = 0;

  bool Initialised() {
    // Cleared first, so that a failed rebuild leaves no hierarchy that Solve would accept.
    built = 0;
    if (levels < 1 || prolongations.length < levels || smoothers.length < levels) {
      std::cout << "Multigrid::BuildMatrixHierarchy: The solver is not initialised!\n";
      return false;
    }
    matrices.Reset(levels);
    coarsePoints.Reset(levels);
    return true;
  }

  // Everything below the finest matrix, which stands in matrices[levels].
  int BuildCoarseLevels() {
    // Works downwards because matrices[k - 1] is made from matrices[k]. The first non-zero result
    // skips the remaining steps and ends the build.
    for (int k = levels; k >= 2; --k) {
      Prolongation<T>& P = prolongations[k];
      int result = 0;
      if (labelPoints) result = P.Label(matrices[k], coarsePoints[k]);
      if (result == 0 && buildProlongation)
        result = P.CreateProlongation(matrices[k], coarsePoints[k]);
      if (result == 0 && buildRestriction)
        result = P.CreateRestriction(matrices[k], coarsePoints[k]);
      if (result == 0) result = P.RestrictMatrix(matrices[k], coarsePoints[k], matrices[k - 1]);
      if (result != 0) {
        std::cout << "Multigrid::BuildMatrixHierarchy: Level " << k << " cannot be coarsened!\n";
        return result;
      }
    }
    if (fullMultigrid) {
      levelRhs.Reset(levels);
      for (int k = 1; k <= levels; ++k) levelRhs[k].Reset(matrices[k].dims);
      if (projected) {
        levelObstacles.Reset(levels);
        for (int k = 1; k <= levels; ++k) levelObstacles[k].Reset(matrices[k].dims);
      }
    }
    for (int k = levels; k >= 1; --k)
      std::cout << "Level " << k << ": " << matrices[k].total << " nodes\n";
    // Work vectors of the cycle, one set per level.
    residual.Reset(levels);
    coarseRhs.Reset(levels);
    coarseCorrection.Reset(levels);
    correction.Reset(levels);
    // Level 1 goes to the coarse solver and needs no work vectors. At level k two of them have its
    // own size and two that of level k - 1.
    for (int k = 2; k <= levels; ++k) {
      residual[k].Reset(matrices[k].dims);
      correction[k].Reset(matrices[k].dims);
      coarseRhs[k].Reset(matrices[k - 1].total);
      coarseCorrection[k].Reset(matrices[k - 1].total);
    }
    // Nothing writes the levels' rows from here on: their products may use
    // the stencil copy.
    for (int k = 1; k <= levels; ++k) matrices[k].BuildStencil();
    // Set last, after every step whose failure ends the build.
    built = 1;
    return 0;
  }

  // Copies the values, keeping to's storage when the sizes agree.
  static void CopyValues(const MultiVector<T>& from, MultiVector<T>& to) {
    if (to.total != from.total) to.Reset(from.dims);
    for (int m = 1; m <= from.total; ++m) to.data[m] = from.data[m];
  }

  MultiVector<T> kept;  // the iterate before the running cycle
  Array<MultiVector<T> > residual;
  Array<MultiVector<T> > coarseRhs;
  Array<MultiVector<T> > coarseCorrection;
  Array<MultiVector<T> > correction;
};
