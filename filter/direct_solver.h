#pragma once

#include <cmath>
#include <iostream>

#include "core/multi_array.h"
#include "filter/base_solver.h"
#include "filter/smoother.h"
#include "filter/sparse_matrix.h"

enum SolverTypes { SOLVE_GAUSS_SEIDEL = 0, SOLVE_BICGSTAB = 1, SOLVE_ILU = 3 };

// Result of a solve that had to stop because a step could not be formed (a
// zero or non-finite denominator, a non-finite residual); x then holds the
// last finite iterate.
const int SOLVER_BREAKDOWN = 2;

// Iterative solve of the coarsest multigrid level to a tolerance. Results:
// 0 stopped by the tolerance, 1 stopped by the iteration limit (or an
// unknown type), SOLVER_BREAKDOWN.
template <class T>
class DirectSolver : public BaseSolver<T> {
 public:
  SolverTypes type = SOLVE_GAUSS_SEIDEL;

  int Solve(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    switch (type) {
      case SOLVE_GAUSS_SEIDEL:
        return SolveGaussSeidel(A, b, x);
      case SOLVE_BICGSTAB:
        return SolveBiCGstab(A, b, x);
      case SOLVE_ILU:
        return SolveILU(A, b, x);
    }
    std::cout << "DirectSolver::Solve: Unknown solver type!\n";
    return 1;
  }

  int SolveGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    Smoother<T> smoother;
    smoother.type = SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL;
    const T eps = static_cast<T>(1e-10);
    const T e0 = ResidualNorm(A, b, x);
    T e = e0;
    int i = 0;
    for (;;) {
      if (!(e > eps)) break;
      if (!(static_cast<double>(e) > this->tolerance * static_cast<double>(e0))) break;
      ++i;
      if (i >= this->maxIterations) break;
      smoother.Smoothen(A, b, x);
      e = ResidualNorm(A, b, x);
    }
    std::cout << "GaussSeidel steps: " << i << "\n";
    return i == this->maxIterations ? 1 : 0;
  }

  // Unpreconditioned BiCGstab with the fixed shadow residual r0.
  int SolveBiCGstab(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    const int n = A.total;
    Size(r, n);
    Size(rHat, n);
    Size(p, n);
    Size(v, n);
    Size(s, n);
    Size(t, n);
    Size(xKept, n);
    T* R = r.data;
    T* RH = rHat.data;
    T* P = p.data;
    T* V = v.data;
    T* S = s.data;
    T* TT = t.data;
    T* X = x.data;
    const T* B = b.data;

    A.Multiply(x, t);
    for (int k = 1; k <= n; ++k) {
      R[k] = B[k] - TT[k];
      RH[k] = R[k];
    }
    const T eps = static_cast<T>(1e-10);
    const T e0 = Norm(r);
    T e = e0;
    int i = 0;
    if (!std::isfinite(e0)) return Breakdown(i, e, e0);
    bool iterate =
        !(e0 <= eps || static_cast<double>(e0) <= this->tolerance * static_cast<double>(e0));
    if (iterate) {
      i = 1;
      if (i >= this->maxIterations) iterate = false;
    }
    T rho = T(0);
    T rhoPrev = T(0);
    T alpha = T(0);
    T omega = T(0);
    // Whether rho, p and v of this step were made with the last residual.
    bool ahead = false;
    while (iterate) {
      if (!ahead) rho = Dot(rHat, r);
      if (!std::isfinite(rho)) return Breakdown(i, e, e0);
      if (i == 1) {
        for (int k = 1; k <= n; ++k) P[k] = R[k];
      } else {
        if (rhoPrev == T(0) || omega == T(0)) return Breakdown(i, e, e0);
        const T beta = (rho / rhoPrev) * (alpha / omega);
        if (!std::isfinite(beta)) return Breakdown(i, e, e0);
        if (!ahead) NextDirection(beta, omega);
      }
      if (!ahead) A.Multiply(p, v);
      ahead = false;
      const T rv = Dot(rHat, v);
      if (rv == T(0) || !std::isfinite(rv)) return Breakdown(i, e, e0);
      alpha = rho / rv;
      if (!std::isfinite(alpha)) return Breakdown(i, e, e0);
      // Loops that share a pass keep each sum in its own order.
      T ss = T(0);
      for (int k = 1; k <= n; ++k) {
        const T av = alpha * V[k];
        S[k] = R[k] - av;
        ss += S[k] * S[k];
      }
      if (std::sqrt(ss) < eps) {
        for (int k = 1; k <= n; ++k) xKept[k] = X[k];
        for (int k = 1; k <= n; ++k) {
          const T ap = alpha * P[k];
          X[k] = X[k] + ap;
        }
        if (!AllFinite(x)) {
          Restore(x);
          return Breakdown(i, e, e0);
        }
        std::cout << "1. criterion: BiCGstab steps: " << i << "\n";
        return 0;
      }
      A.Multiply(s, t);
      T ts = T(0), tt = T(0);
      for (int k = 1; k <= n; ++k) {
        const T m = TT[k] * S[k];
        ts += m;
        const T q = TT[k] * TT[k];
        tt += q;
      }
      if (tt == T(0) || !std::isfinite(tt) || !std::isfinite(ts)) return Breakdown(i, e, e0);
      omega = ts / tt;
      T* XK = xKept.data;
      T rhoNext = T(0);  // rHat . r of the new r, for the next step
      for (int k = 1; k <= n; ++k) {
        XK[k] = X[k];
        const T ap = alpha * P[k];
        const T xa = X[k] + ap;
        const T os = omega * S[k];
        X[k] = xa + os;
        const T ot = omega * TT[k];
        R[k] = S[k] - ot;
        const T m = RH[k] * R[k];
        rhoNext += m;
      }
      rhoPrev = rho;
      // The next step's direction needs only r, so its product can share
      // the pass over the matrix with the residual's; when the next step
      // cannot be formed it finds so itself, as without this.
      bool formed = false;
      if (std::isfinite(rhoNext) && rhoPrev != T(0) && omega != T(0)) {
        const T beta = (rhoNext / rhoPrev) * (alpha / omega);
        if (std::isfinite(beta)) {
          NextDirection(beta, omega);
          formed = true;
        }
      }
      const T eNew = formed ? ResidualNormAlongside(A, b, x) : ResidualNorm(A, b, x);
      if (!std::isfinite(eNew)) {
        Restore(x);
        return Breakdown(i, e, e0);
      }
      e = eNew;
      if (e <= eps || static_cast<double>(e) <= this->tolerance * static_cast<double>(e0)) break;
      ++i;
      if (i >= this->maxIterations) break;
      if (formed) {
        rho = rhoNext;
        ahead = true;
      }
    }
    const T rel = e / e0;
    std::cout << "BiCGstab: error = " << e << ", rel.: " << rel << "\n";
    std::cout << "BiCGstab steps: " << i << "\n";
    return i == this->maxIterations ? 1 : 0;
  }

  int SolveILU(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    Smoother<T> smoother;
    smoother.type = SMOOTH_ILU;
    int i = 0;
    for (;;) {
      const T e = ResidualNorm(A, b, x);
      if (!(static_cast<double>(e) > this->tolerance)) break;
      ++i;
      if (i >= this->maxIterations) break;
      smoother.Smoothen(A, b, x);
    }
    return i == this->maxIterations ? 1 : 0;
  }

  // Projected Gauss-Seidel for the lower bound in obstacle; at least five sweeps.
  int SolveProjectedGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    if (this->obstacle.total != A.total) {
      std::cout << "DirectSolver: obstacle of " << this->obstacle.total << " elements for "
                << A.total << " unknowns!\n";
      return 1;
    }
    Smoother<T> smoother;
    smoother.type = SMOOTH_PROJECTED_GAUSS_SEIDEL;
    smoother.obstacle = this->obstacle;
    int i = 0;
    for (;;) {
      const T e = this->ProjectedErrorNorm(A, b, x);
      if (i >= 5 && (static_cast<double>(e) <= this->tolerance || i >= this->maxIterations)) break;
      smoother.Smoothen(A, b, x);
      ++i;
    }
    return i == this->maxIterations ? 1 : 0;
  }

 private:
  // Work vectors, kept between solves of the same size.
  MultiVector<T> r, rHat, p, v, s, t, xKept;

  static void Size(MultiVector<T>& w, int n) {
    if (w.total != n || w.ndims != 1) w.Reset(n);
  }

  static bool Fits(const SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    if (b.total == A.total && x.total == A.total && A.largestColumn <= A.total) return true;
    std::cout << "DirectSolver: matrix of " << A.total << " rows does not fit vectors of "
              << b.total << " and " << x.total << " elements!\n";
    return false;
  }

  static T Dot(const MultiVector<T>& a, const MultiVector<T>& b) {
    T sum = T(0);
    for (int k = 1; k <= a.total; ++k) {
      const T m = a.data[k] * b.data[k];
      sum += m;
    }
    return sum;
  }

  static bool AllFinite(const MultiVector<T>& a) {
    for (int k = 1; k <= a.total; ++k)
      if (!std::isfinite(a.data[k])) return false;
    return true;
  }

  void Restore(MultiVector<T>& x) const {
    for (int k = 1; k <= x.total; ++k) x.data[k] = xKept.data[k];
  }

  // |b - A x| formed as the residual norm of the solver base.
  T ResidualNorm(SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    Size(t, A.total);
    A.Multiply(x, t);
    T sum = T(0);
    for (int k = 1; k <= A.total; ++k) {
      const T d = b.data[k] - t.data[k];
      const T m = d * d;
      sum += m;
    }
    return std::sqrt(sum);
  }

  // p := r + beta (p - omega v).
  void NextDirection(T beta, T omega) {
    T* P = p.data;
    const T* R = r.data;
    const T* V = v.data;
    for (int k = 1; k <= p.total; ++k) {
      const T ov = omega * V[k];
      const T d = P[k] - ov;
      const T bd = beta * d;
      P[k] = R[k] + bd;
    }
  }

  // ResidualNorm, with v := A p formed in the same pass over A.
  T ResidualNormAlongside(SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    Size(t, A.total);
    A.MultiplyBoth(x, t, p, v);
    T sum = T(0);
    for (int k = 1; k <= A.total; ++k) {
      const T d = b.data[k] - t.data[k];
      const T m = d * d;
      sum += m;
    }
    return std::sqrt(sum);
  }

  int Breakdown(int i, T e, T e0) const {
    std::cout << "BiCGstab: breakdown in step " << i << ", the last finite iterate is kept!\n";
    const T rel = e / e0;
    std::cout << "BiCGstab: error = " << e << ", rel.: " << rel << "\n";
    std::cout << "BiCGstab steps: " << i << "\n";
    return SOLVER_BREAKDOWN;
  }
};
