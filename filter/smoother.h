#pragma once

#include <cmath>
#include <iostream>
#include <type_traits>

#include "core/multi_array.h"
#include "filter/base_solver.h"
#include "filter/sorted_list_array.h"
#include "filter/sparse_matrix.h"

enum SmoothingTypes {
  SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL = 0,
  SMOOTH_NONE = 1,
  SMOOTH_ORDERED_GAUSS_SEIDEL = 2,
  SMOOTH_PROJECTED_GAUSS_SEIDEL = 3,
  SMOOTH_ILU = 4
};

// One Gauss-Seidel sweep over the float rows, in the given order (nullptr:
// 1 .. n), with a fused multiply-add per off-diagonal term. A row without a
// usable diagonal is reported and keeps its value.
void GaussSeidelSweepRows(const Line<float>* rows, const int* order, int n, const float* b,
                          float* x);

// One relaxation sweep on A x = b in place on x. The layered order and the
// incomplete factors are built on first use and kept: a smoother belongs to
// one matrix and one grid.
template <class T>
class Smoother : public BaseSolver<T> {
 public:
  SmoothingTypes type = SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL;
  int ordered = 0;
  Array<int> order;
  int iluBuilt = 0;
  SparseMatrix<T> lower;
  SparseMatrix<T> upper;
  MultiVector<T> iluY;
  MultiVector<T> iluResidual;
  MultiVector<T> iluCorrection;

  Smoother() = default;
  ~Smoother() { iluBuilt = 0; }

  int Smoothen(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    switch (type) {
      case SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL:
        return LexicographicGaussSeidelStep(A, b, x);
      case SMOOTH_NONE:
        return 1;
      case SMOOTH_ORDERED_GAUSS_SEIDEL:
        return OrderedGaussSeidelStep(A, b, x);
      case SMOOTH_PROJECTED_GAUSS_SEIDEL:
        return ProjectedGaussSeidelStep(A, b, x);
      case SMOOTH_ILU:
        return ILUStep(A, b, x);
    }
    std::cout << "Smoothen: Unknown smoother type!\n";
    return 1;
  }

  int LexicographicGaussSeidelStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    Sweep(A, nullptr, b, x);
    return 0;
  }

  int OrderedGaussSeidelStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    if (!ordered || order.length != x.total) OrderLayered(x);
    Sweep(A, order.data + 1, b, x);
    return 0;
  }

  int ProjectedGaussSeidelStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    const MultiVector<T>& psi = this->obstacle;
    if (psi.total < x.total) {
      std::cout << "Smoother: obstacle of " << psi.total << " elements for " << x.total
                << " unknowns!\n";
      return 1;
    }
    MultiVector<T> xOld(x);
    for (int i = 1; i <= x.total; ++i) {
      if (Update(A, i, b, x) && x[i] < psi[i]) x[i] = psi[i];
    }
    x = T(1.0) * x + T(0.0) * xOld;
    return 0;
  }

  int ILUStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x) {
    if (!Fits(A, b, x)) return 1;
    // Factors of a matrix of another size would be read past their rows.
    if (!iluBuilt || lower.total != A.total) {
      BuildILU(A);
      iluY.Reset(A.dims);
      iluResidual.Reset(A.dims);
      iluCorrection.Reset(A.dims);
    }
    this->CalcResidual(A, b, x, iluResidual);
    SolveLower(lower, iluResidual, iluY);
    SolveUpper(upper, iluY, iluCorrection);
    x += iluCorrection;
    return 0;
  }

  // Visits the nodes from the grid centre outwards by squared distance;
  // within one distance in the reverse of the odometer order.
  int OrderLayered(MultiVector<T>& x) {
    const int nd = x.ndims;
    const int n = x.total;
    Array<int> centre(nd);
    int B = 0;
    for (int k = 1; k <= nd; ++k) {
      centre[k] = x.dims[k] / 2 + 1;
      B += centre[k] * centre[k];
    }
    SortedListArray list(n, B);
    order.Reset(n);
    if (n > 0 && nd > 0) {
      Array<int> p(nd);
      x.InitPosition(p);
      do {
        int w = 1;
        for (int k = 1; k <= nd; ++k) w += (p[k] - centre[k]) * (p[k] - centre[k]);
        list.InsertSorted(x.Index(p), w);
      } while (x.NextPosition(p));
    }
    for (int k = n; k >= 1; --k) {
      order[k] = list.Tail();
      list.CutTail();
    }
    ordered = 1;
    return 0;
  }

  // Incomplete factors for 5- and 7-point stencils: each pivot corrected by
  // the pivot of the neighbour one step down in every dimension.
  int BuildILU(SparseMatrix<T>& A) {
    const int n = A.total;
    const int nd = A.ndims;
    int width = 1;
    for (int k = 1; k <= nd; ++k) width *= 3;
    for (int i = 1; i <= n; ++i)
      if (A.data[i].count > width) width = A.data[i].count;
    lower.Reset(A.dims, width);
    upper.Reset(A.dims, width);
    Array<int> p(nd);
    Array<int> q(nd);
    Array<T> f(nd);
    for (int i = 1; i <= n; ++i) {
      const Line<T>& row = A.data[i];
      T d = row.count > 0 ? row.values[1] : T(0);
      PositionOf(A.dims, i, p);
      for (int k = 1; k <= nd; ++k) f[k] = T(1.0);
      for (int kk = 2; kk <= row.count; ++kk) {
        const int j = row.columns[kk];
        const T a = row.values[kk];
        PositionOf(A.dims, j, q);
        for (int k = 1; k <= nd; ++k)
          if (p[k] == q[k]) f[k] = f[k] * a;
        if (j >= i) {
          upper.Insert(i, j, a);
        } else {
          lower.Insert(i, j, a);
        }
      }
      int stride = 1;
      for (int k = 1; k <= nd; ++k) {
        if (p[k] > 1) {
          const int m = i - stride;
          const T u = upper.data[m].values[1];
          d = d - f[k] / u;
        }
        stride *= A.dims[k];
      }
      upper.Insert(i, i, d);
    }
    for (int i = 1; i <= n; ++i) {
      const T r = static_cast<T>(1.0 / static_cast<double>(upper.data[i].values[1]));
      Line<T>& l = lower.data[i];
      for (int k = 1; k <= l.count; ++k) l.values[k] = l.values[k] * r;
      lower.Insert(i, i, T(1.0));
    }
    iluBuilt = 1;
    return 0;
  }

  // Forward solve with the unit lower factor.
  int SolveLower(SparseMatrix<T>& L, MultiVector<T>& r, MultiVector<T>& y) {
    for (int i = 1; i <= L.total; ++i) {
      const Line<T>& row = L.data[i];
      T v = r[i];
      for (int k = 2; k <= row.count; ++k) v = std::fma(-row.values[k], y[row.columns[k]], v);
      y[i] = v;
    }
    return 0;
  }

  // Backward solve with the upper factor, pivot first.
  int SolveUpper(SparseMatrix<T>& U, MultiVector<T>& y, MultiVector<T>& z) {
    for (int i = U.total; i >= 1; --i) {
      const Line<T>& row = U.data[i];
      T v = y[i];
      for (int k = 2; k <= row.count; ++k) v = std::fma(-row.values[k], z[row.columns[k]], v);
      z[i] = v / row.values[1];
    }
    return 0;
  }

 private:
  static bool Fits(const SparseMatrix<T>& A, const MultiVector<T>& b, const MultiVector<T>& x) {
    if (A.total == x.total && b.total >= x.total && x.total >= A.largestColumn) return true;
    std::cout << "Smoother: matrix of " << A.total << " rows does not fit vectors of " << b.total
              << " and " << x.total << " elements!\n";
    return false;
  }

  static void PositionOf(const Array<int>& dims, int k, Array<int>& p) {
    const int nd = dims.length;
    for (int i = 1; i <= nd - 1; ++i) {
      p[i] = (k - 1) % dims[i] + 1;
      k = (k - p[i]) / dims[i] + 1;
    }
    if (nd >= 1) p[nd] = k;
  }

  // The Gauss-Seidel update of node i; false when its diagonal is 0.
  static bool Update(const SparseMatrix<T>& A, int i, const MultiVector<T>& b, MultiVector<T>& x) {
    const Line<T>& row = A.data[i];
    const T d = row.count > 0 ? row.values[1] : T(0);
    if (d == T(0)) {
      std::cout << "Gauss-Seidel-Error: Diagonal has zero element!\n" << i << "\n";
      return false;
    }
    T sigma = T(0);
    for (int k = 2; k <= row.count; ++k) sigma = std::fma(row.values[k], x[row.columns[k]], sigma);
    x[i] = (b[i] - sigma) / d;
    return true;
  }

  static void Sweep(const SparseMatrix<T>& A, const int* ord, const MultiVector<T>& b,
                    MultiVector<T>& x) {
    if constexpr (std::is_same<T, float>::value) {
      GaussSeidelSweepRows(A.data, ord, x.total, b.data, x.data);
    } else {
      for (int k = 0; k < x.total; ++k) Update(A, ord != nullptr ? ord[k] : k + 1, b, x);
    }
  }
};
