#pragma once

#include <cmath>
#include <iostream>

#include "core/multi_array.h"
#include "filter/sparse_matrix.h"

// What the smoothers, the coarse solvers and the multigrid solver share: the
// stopping parameters, the lower bound of the projected methods and the
// residual norms. The owner of a solver writes tolerance and maxIterations.
template <class T>
class BaseSolver {
 public:
  double tolerance = 0.0;
  int maxIterations = 0;
  MultiVector<T> obstacle;

  // r := b - A x; 1 when b, x and A do not fit together (r untouched).
  int CalcResidual(SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x,
                   MultiVector<T>& r) {
    if (!Fits(A, b, x, "CalcResidual")) return 1;
    MultiVector<T> t(A.dims);
    A.Multiply(x, t);
    r = b - t;
    return 0;
  }

  // |b - A x|; -1 when b, x and A do not fit together. Summed as Norm sums
  // the residual of CalcResidual, without forming it.
  T ErrorNorm(SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    if (!Fits(A, b, x, "ErrorNorm")) return T(-1);
    MultiVector<T> t(A.dims);
    A.Multiply(x, t);
    T sum = T(0);
    for (int i = 1; i <= b.total; ++i) {
      const T r = b.data[i] - t.data[i];
      sum += r * r;
    }
    return std::sqrt(sum);
  }

  // The residual norm of the obstacle problem: components where the bound
  // is active count 0, where it is violated the violation counts. -1 when
  // the vectors do not fit, the obstacle included.
  T ProjectedErrorNorm(SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    if (!Fits(A, b, x, "ProjectedErrorNorm")) return T(-1);
    if (obstacle.total < x.total || A.total < x.total) {
      std::cerr << "BaseSolver::ProjectedErrorNorm: obstacle of length " << obstacle.total
                << " for a solution of length " << x.total << "\n";
      return T(-1);
    }
    MultiVector<T> t(A.dims);
    A.Multiply(x, t);
    MultiVector<T> r = b - t;
    const T eps = static_cast<T>(1e-12);
    for (int i = 1; i <= x.total; ++i) {
      const T d = x[i] - obstacle[i];
      if (std::fabs(d) < eps) {
        r[i] = T(0);
      } else if (x[i] < obstacle[i] - eps) {
        r[i] = std::fabs(d);
      }
    }
    return Norm(r);
  }

 private:
  static bool Fits(const SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x,
                   const char* what) {
    if (b.total == A.total && x.total >= A.largestColumn) return true;
    std::cerr << "BaseSolver::" << what << ": right-hand side of length " << b.total
              << " and solution of length " << x.total << " do not fit a matrix of " << A.total
              << " rows and " << A.largestColumn << " columns\n";
    return false;
  }
};
