#pragma once

#include <cmath>
#include <iostream>
#include <vector>

#include "core/list.h"
#include "core/multi_array.h"
#include "filter/galerkin_product.h"
#include "filter/sorted_list_array.h"
#include "filter/sparse_matrix.h"

enum LabellingTypes { LABEL_RUGE_STUEBEN = 0, LABEL_REGULAR = 1, LABEL_GEOMETRIC = 2 };
enum TypeOfUnknowns { NODE_UNKNOWNS = 0, ELEMENT_UNKNOWNS = 1 };
enum InterpolationTypes { INTERPOLATION_MATRIX_DEPENDENT = 1, INTERPOLATION_BILINEAR = 2 };
enum RestrictionTypes {
  RESTRICTION_INJECTION = 0,
  RESTRICTION_MATRIX_DEPENDENT = 1,
  RESTRICTION_BILINEAR = 2,
  RESTRICTION_COPY = 3
};

// The transfer between one multigrid level and the next coarser one: the
// choice of coarse points, the interpolation P, an optional restriction R
// and the Galerkin coarse matrix. Coarse points are numbered by their
// position in the coarse list.
template <class T>
class Prolongation {
 public:
  int prolongationBuilt = 0;
  SparseMatrix<T> prolongation;
  int separateRestriction = 0;
  int restrictionBuilt = 0;
  SparseMatrix<T> restriction;
  TypeOfUnknowns typeOfUnknowns = NODE_UNKNOWNS;
  double threshold = 0.0;
  Array<bool> coarsen;
  LabellingTypes labellingType = LABEL_RUGE_STUEBEN;
  InterpolationTypes interpolationType = INTERPOLATION_MATRIX_DEPENDENT;
  RestrictionTypes restrictionType = RESTRICTION_MATRIX_DEPENDENT;

  // ---- coarse-point selection ----

  // 1 for an unknown labelling type, an empty matrix, or a grid whose
  // halved dimension has an even size: such a grid leaves one point more
  // than the coarse grid has rows.
  int Label(SparseMatrix<T>& A, List<int>& coarse) {
    coarsen.Reset(A.ndims);
    for (int d = 1; d <= A.ndims; ++d) coarsen[d] = A.dims[d] >= 3;
    if (labellingType != LABEL_RUGE_STUEBEN && labellingType != LABEL_REGULAR &&
        labellingType != LABEL_GEOMETRIC) {
      std::cout << "Prolongation: Unknown labelling type!\n";
      return 1;
    }
    if (A.total < 1 || A.ndims < 1) {
      std::cout << "Prolongation: Cannot label the points of an empty matrix!\n";
      return 1;
    }
    if (labellingType != LABEL_RUGE_STUEBEN) {
      int largest = 0;
      for (int d = 1; d <= A.ndims; ++d)
        if (A.dims[d] > largest) largest = A.dims[d];
      for (int d = 1; d <= A.ndims; ++d) {
        const bool halved =
            A.dims[d] >= 3 && (labellingType == LABEL_REGULAR || A.dims[d] == largest);
        if (halved && A.dims[d] % 2 == 0) {
          std::cout << "Prolongation: Grid size " << A.dims[d] << " in dimension " << d
                    << " cannot be coarsened, it must be odd!\n";
          return 1;
        }
      }
    }
    if (labellingType == LABEL_RUGE_STUEBEN) return LabelRugeStueben(A, coarse);
    if (labellingType == LABEL_REGULAR) return LabelRegular(A, coarse);
    return LabelGeometric(A, coarse);
  }

  // Every second node in every dimension, the last one of each always kept.
  int LabelRegular(SparseMatrix<T>& A, List<int>& coarse) {
    if (A.ndims < 1) return 0;
    Array<int> p(A.ndims);
    A.InitPosition(p);
    do {
      coarse.Append(A.Index(p));
    } while (A.NextPosition2(p));
    return 0;
  }

  // Halves only the dimensions of the largest size.
  int LabelGeometric(SparseMatrix<T>& A, List<int>& coarse) {
    if (A.ndims < 1) return 0;
    int s = 0;
    for (int d = 1; d <= A.ndims; ++d)
      if (A.dims[d] > s) s = A.dims[d];
    if (coarsen.length != A.ndims) coarsen.Reset(A.ndims);
    Array<int> step(A.ndims);
    for (int d = 1; d <= A.ndims; ++d) {
      if (A.dims[d] < s || A.dims[d] < 3) {
        step[d] = 1;
        coarsen[d] = false;
      } else {
        step[d] = 2;
        coarsen[d] = true;
      }
    }
    Array<int> p(A.ndims);
    A.InitPosition(p);
    do {
      coarse.Append(A.Index(p));
    } while (A.NextPosition(p, step));
    return 0;
  }

  // Algebraic coarsening from the strong negative couplings of A.
  int LabelRugeStueben(SparseMatrix<T>& A, List<int>& coarse) {
    const int n = A.total;
    if (n < 1) return 0;
    // The strength tables get rows as wide as they need: on coarse levels
    // the matrix rows are wider than the grid stencil.
    Array<int> dependents(n);
    int widest = 1;
    for (int i = 1; i <= n; ++i) {
      const Line<T>& row = A.data[i];
      if (row.count > widest) widest = row.count;
      for (int k = 2; k <= row.count; ++k) {
        const int j = row.columns[k];
        if (j >= 1 && j <= n) dependents[j] += 1;
      }
    }
    int widestT = 1;
    for (int j = 1; j <= n; ++j)
      if (dependents[j] + 1 > widestT) widestT = dependents[j] + 1;
    SparseMatrix<T> S;
    SparseMatrix<T> ST;
    if (S.Reset(A.dims, widest) != 0 || ST.Reset(A.dims, widestT) != 0) return 1;
    for (int i = 1; i <= n; ++i) {
      const Line<T>& row = A.data[i];
      T m = T(0);
      for (int k = 2; k <= row.count; ++k)
        if (-row.values[k] > m) m = -row.values[k];
      if (m == T(0)) continue;
      for (int k = 2; k <= row.count; ++k) {
        const int j = row.columns[k];
        if (j < 1 || j > n) continue;
        const T s = -row.values[k] / m;
        if (s >= threshold) {
          S.Insert(i, j, s);
          ST.Insert(j, i, s);
        }
      }
    }
    // A node's weight starts at 1 + its dependents and grows by one per
    // dependent that turns fine, so it never passes 1 + 2 * dependents.
    int largestT = 0;
    for (int j = 1; j <= n; ++j)
      if (ST.data[j].count > largestT) largestT = ST.data[j].count;
    SortedListArray list(n, 2 * largestT + 1);
    for (int i = 1; i <= n; ++i) list.InsertSorted(i, ST.data[i].count + 1);
    Array<bool> isCoarse(n);
    while (list.Tail() != 0) {
      const int i = list.Tail();
      isCoarse[i] = true;
      list.CutTail();
      const Line<T>& ti = ST.data[i];
      for (int kj = 1; kj <= ti.count; ++kj) {
        const int j = ti.columns[kj];
        if (!list.IsIn(j)) continue;
        list.Remove(j);
        const Line<T>& sj = S.data[j];
        for (int kk = 1; kk <= sj.count; ++kk) {
          const int k = sj.columns[kk];
          if (!list.IsIn(k)) continue;
          const int w = list.Weight(k);
          list.Remove(k);
          list.InsertSorted(k, w + 1);
        }
      }
    }
    for (int i = 1; i <= n; ++i)
      if (isCoarse[i]) coarse.Append(i);
    return 0;
  }

  // One entry 1.0 in the row of the fine node at position for every coarse
  // node reached by one step up and/or down in each halved dimension where
  // the node's coordinate is even.
  int SpreadOut(const Array<int>& position, const Array<int>& dims,
                const Array<int>& coarseNumber) {
    spread = position;
    return Spread(1, 0, position, dims, coarseNumber);
  }

  int RecursiveSpreadOut(int firstDimension, int depth, const Array<int>& position,
                         Array<int> current, const Array<int>& dims,
                         const Array<int>& coarseNumber) {
    spread = current;
    return Spread(firstDimension, depth, position, dims, coarseNumber);
  }

  // ---- grid transfer and coarse matrices ----

  int CreateProlongation(SparseMatrix<T>& A, List<int>& coarse) {
    prolongationBuilt = 1;
    if (prolongation.Reset(A.dims, RowWidth(A)) != 0) return 1;
    if (interpolationType == INTERPOLATION_MATRIX_DEPENDENT)
      return CreateProlongationMatrixDependent(A, coarse);
    if (interpolationType == INTERPOLATION_BILINEAR) return CreateProlongationBilinear(A, coarse);
    std::cout << "CreateProlongation: Unknown prolongation type!\n";
    return 1;
  }

  // A coarse point copies its value; a fine point takes |a_ij| / sum |a_ij|
  // over its coarse neighbours. 1 when a fine point has no coupling to any
  // coarse neighbour.
  int CreateProlongationMatrixDependent(SparseMatrix<T>& A, List<int>& coarse) {
    Array<int> c;
    if (CoarseNumbers(A.total, coarse, c) != 0) return 1;
    for (int i = 1; i <= A.total; ++i) {
      if (c[i] != 0) {
        prolongation.Insert(i, c[i], T(1.0));
        continue;
      }
      const Line<T>& row = A.data[i];
      T sum = T(0);
      for (int k = 2; k <= row.count; ++k) {
        const int j = row.columns[k];
        if (j > A.total || c[j] == 0) continue;
        const T w = std::fabs(row.values[k]);
        prolongation.Insert(i, c[j], w);
        sum += w;
      }
      if (std::fabs(static_cast<double>(sum)) < 1e-16) {
        // Reported as an error rather than ending the process: the filter's
        // own matrices meet this (face points on the element faces leave
        // no coupling to diagonal neighbours), and the caller can recover.
        std::cout << "node " << i << ": " << A.Position(i)
                  << "Prolongation: Interpolation of node impossible!\n";
        return 1;
      }
      const T r = static_cast<T>(1.0 / static_cast<double>(sum));
      Line<T>& p = prolongation.data[i];
      for (int k = 1; k <= p.count; ++k) p.values[k] = p.values[k] * r;
    }
    return 0;
  }

  int CreateProlongationBilinear(SparseMatrix<T>& A, List<int>& coarse) {
    if (typeOfUnknowns == NODE_UNKNOWNS) return CreateNodeProlongationBilinear(A, coarse);
    if (typeOfUnknowns == ELEMENT_UNKNOWNS) return CreateElementProlongationBilinear(A);
    std::cout << "Prolongation: Unknown type of variables!\n";
    return 1;
  }

  int CreateNodeProlongationBilinear(SparseMatrix<T>& A, List<int>& coarse) {
    Array<int> c;
    if (CoarseNumbers(A.total, coarse, c) != 0) return 1;
    if (coarsen.length != A.ndims) {
      coarsen.Reset(A.ndims);
      for (int d = 1; d <= A.ndims; ++d) coarsen[d] = A.dims[d] >= 3;
    }
    Array<int> p(A.ndims);
    A.InitPosition(p);
    do {
      SpreadOut(p, A.dims, c);
      Line<T>& row = prolongation.data[A.Index(p)];
      if (row.count > 0) {
        const T r = static_cast<T>(1.0 / row.count);
        for (int k = 1; k <= row.count; ++k) row.values[k] = row.values[k] * r;
      }
    } while (A.NextPosition(p));
    return 0;
  }

  int CreateElementProlongationBilinear(SparseMatrix<T>&) { return 0; }

  int CreateRestriction(SparseMatrix<T>& A, List<int>& coarse) {
    if (separateRestriction == 0) return 0;
    restrictionBuilt = 1;
    if (restriction.Reset(A.dims) != 0) return 1;
    if (restrictionType == RESTRICTION_INJECTION) return CreateRestrictionInjection(A, coarse);
    if (restrictionType == RESTRICTION_COPY) {
      restriction = prolongation;
      return 0;
    }
    std::cout << "CreateRestriction: Unknown restriction type!\n";
    return 1;
  }

  int CreateRestrictionInjection(SparseMatrix<T>& A, List<int>& coarse) {
    Array<int> c;
    if (CoarseNumbers(A.total, coarse, c) != 0) return 1;
    for (int i = 1; i <= A.total; ++i)
      if (c[i] != 0) restriction.Add(i, c[i], T(1.0));
    return 0;
  }

  int RestrictMatrix(SparseMatrix<T>& A, List<int>& coarse, SparseMatrix<T>& Ac) {
    if (separateRestriction && restrictionBuilt && prolongationBuilt)
      return RestrictMatrixFromProlongationAndRestriction(A, Ac);
    if (separateRestriction == 0 && prolongationBuilt) return RestrictMatrixFromProlongation(A, Ac);
    if (interpolationType == INTERPOLATION_MATRIX_DEPENDENT)
      return RestrictMatrixMatrixDependent(A, coarse, Ac);
    std::cout << "Prolongation: Unknown type for matrix restriction!\n";
    return 1;
  }

  // Ac := P^T A P.
  int RestrictMatrixFromProlongation(SparseMatrix<T>& A, SparseMatrix<T>& Ac) {
    return Galerkin(A, prolongation, Ac);
  }

  // Ac := R^T A P.
  int RestrictMatrixFromProlongationAndRestriction(SparseMatrix<T>& A, SparseMatrix<T>& Ac) {
    return Galerkin(A, restriction, Ac);
  }

  // Ac := P^T A P with the signed matrix-dependent weights formed on the fly.
  int RestrictMatrixMatrixDependent(SparseMatrix<T>& A, List<int>& coarse, SparseMatrix<T>& Ac) {
    const int n = A.total;
    Array<int> c(n);
    int nc = 0;
    if (coarse.head != nullptr) {
      if (CoarseNumbers(n, coarse, c) != 0) return 1;
      nc = coarse.Length();
    }
    Array<T> s(n);
    for (int i = 1; i <= n; ++i) {
      if (c[i] != 0) continue;
      const Line<T>& row = A.data[i];
      T sum = T(0);
      for (int k = 2; k <= row.count; ++k)
        if (InRange(row.columns[k], n) && c[row.columns[k]] != 0) sum += row.values[k];
      s[i] = sum;
    }
    Array<int> d(1);
    d[1] = nc;
    if (nc == 0) return Ac.Reset(d);
    int width = StartWidth(A, 1, nc);
    for (;;) {
      if (Ac.Reset(d, width) != 0) return 1;
      const int r = MatrixDependentProduct(A, c, s, Ac);
      if (r != kOverflow) return r;
      if (width >= nc) return Unfit();
      width = width * 2 < nc ? width * 2 : nc;
    }
  }

  // f := P e.
  int Prolong(SparseMatrix<T>& A, List<int>& coarse, MultiVector<T>& e, MultiVector<T>& f) {
    if (prolongationBuilt) {
      Shape(f, prolongation.dims);
      return prolongation.Multiply(e, f);
    }
    if (interpolationType == INTERPOLATION_MATRIX_DEPENDENT)
      return ProlongMatrixDependent(A, coarse, e, f);
    std::cout << "Prolongation: Unknown prolongation type!\n";
    return 1;
  }

  // rc := P^T r, or R^T r with a separate restriction.
  int Restrict(SparseMatrix<T>& A, List<int>& coarse, MultiVector<T>& rc, MultiVector<T>& r) {
    if (separateRestriction == 0) {
      if (prolongationBuilt) {
        Shape(rc, prolongation.largestColumn);
        return prolongation.MultiplyTransposed(r, rc);
      }
      if (interpolationType == INTERPOLATION_MATRIX_DEPENDENT)
        return RestrictMatrixDependent(A, coarse, rc, r);
      std::cout << "Prolongation: Unknown restriction type!\n";
      return 1;
    }
    if (prolongationBuilt) {
      Shape(rc, restriction.largestColumn);
      return restriction.MultiplyTransposed(r, rc);
    }
    std::cout << "Not yet implemented!\n";
    return 1;
  }

  // rc[k] := r at the k-th coarse point.
  void Inject(List<int>& coarse, MultiVector<T>& rc, MultiVector<T>& r) {
    if (rc.total < coarse.Length()) {
      std::cout << "Prolongation::Inject: coarse vector of " << rc.total << " elements for "
                << coarse.Length() << " coarse points!\n";
      return;
    }
    int k = 0;
    for (const typename List<int>::Node* node = coarse.head; node != nullptr; node = node->next) {
      const int i = node->value;
      rc[++k] = InRange(i, r.total) ? r[i] : T(0);
    }
  }

  int ProlongMatrixDependent(SparseMatrix<T>& A, List<int>& coarse, MultiVector<T>& e,
                             MultiVector<T>& f) {
    const int n = A.total;
    Array<int> c;
    if (CoarseNumbers(n, coarse, c) != 0) return 1;
    if (e.total < coarse.Length()) return ShortVector("coarse", e.total, coarse.Length());
    Shape(f, A.dims);
    for (int i = 1; i <= n; ++i) {
      if (c[i] != 0) {
        f[i] = e[c[i]];
        continue;
      }
      const Line<T>& row = A.data[i];
      T s = T(0);
      T t = T(0);
      for (int k = 2; k <= row.count; ++k) {
        const int j = row.columns[k];
        if (!InRange(j, n) || c[j] == 0) continue;
        s += row.values[k];
        t = std::fma(e[c[j]], row.values[k], t);
      }
      if (std::fabs(static_cast<double>(s)) < 1e-16) {
        std::cout << "Prolongation: Interpolation of node impossible!\n";
        return 1;
      }
      f[i] = t / s;
    }
    return 0;
  }

  int RestrictMatrixDependent(SparseMatrix<T>& A, List<int>& coarse, MultiVector<T>& rc,
                              MultiVector<T>& r) {
    const int n = A.total;
    Array<int> c;
    if (CoarseNumbers(n, coarse, c) != 0) return 1;
    if (r.total < n) return ShortVector("fine", r.total, n);
    Shape(rc, coarse.Length());
    rc.SetZero();
    for (int i = 1; i <= n; ++i) {
      if (c[i] != 0) {
        rc[c[i]] += r[i];
        continue;
      }
      const Line<T>& row = A.data[i];
      T s = T(0);
      for (int k = 2; k <= row.count; ++k)
        if (InRange(row.columns[k], n) && c[row.columns[k]] != 0) s += row.values[k];
      if (std::fabs(static_cast<double>(s)) < 1e-16) {
        std::cout << "Restriction: Restriction of node impossible!\n";
        return 1;
      }
      for (int k = 2; k <= row.count; ++k) {
        const int j = row.columns[k];
        if (InRange(j, n) && c[j] != 0) rc[c[j]] += (r[i] * row.values[k]) / s;
      }
    }
    return 0;
  }

 private:
  static const int kOverflow = -1;
  Array<int> spread;                              // the moving position of the spread-out recursion
  std::vector<SparseMatrixEntry<T> > nearFine;    // coarse neighbours of the outer node
  std::vector<SparseMatrixEntry<T> > nearCoarse;  // coarse neighbours of the inner node

  static bool InRange(int i, int n) { return i >= 1 && i <= n; }

  static int ShortVector(const char* level, int have, int need) {
    std::cout << "Prolongation: " << level << " vector of " << have << " elements for " << need
              << " nodes!\n";
    return 1;
  }

  static int Unfit() {
    std::cout << "Prolongation: coarse matrix rows cannot hold the product!\n";
    return 1;
  }

  static int RowWidth(const SparseMatrix<T>& A) {
    int w = 1;
    for (int d = 1; d <= A.ndims; ++d) w *= 3;
    for (int i = 1; i <= A.total; ++i)
      if (A.data[i].count > w) w = A.data[i].count;
    return w;
  }

  // First width tried for a coarse matrix: the stencil width, or wider
  // when the fine rows are; it grows when a product does not fit.
  static int StartWidth(const SparseMatrix<T>& A, int coarseDims, int nc) {
    int w = 1;
    for (int d = 1; d <= coarseDims; ++d) w *= 3;
    const int fine = RowWidth(A);
    if (fine > w) w = fine;
    if (w > nc) w = nc;
    return w < 1 ? 1 : w;
  }

  static void Shape(MultiVector<T>& v, const Array<int>& dims) {
    bool same = v.ndims == dims.length;
    for (int d = 1; same && d <= dims.length; ++d) same = v.dims[d] == dims[d];
    if (!same) v.Reset(dims);
  }

  static void Shape(MultiVector<T>& v, int n) {
    if (v.ndims != 1 || v.total != n) v.Reset(n);
  }

  // c(i): position of node i in the coarse list, 0 for a fine point.
  static int CoarseNumbers(int n, List<int>& coarse, Array<int>& c) {
    c.Reset(n);
    int k = 0;
    for (const typename List<int>::Node* node = coarse.head; node != nullptr; node = node->next) {
      ++k;
      if (!InRange(node->value, n)) {
        std::cout << "Prolongation: coarse point " << node->value << " outside a grid of " << n
                  << " nodes!\n";
        return 1;
      }
      c[node->value] = k;
    }
    return 0;
  }

  static int LinearIndex(const Array<int>& dims, const Array<int>& p) {
    const int nd = dims.length;
    int k = p[nd];
    for (int i = nd - 1; i >= 1; --i) k = (k - 1) * dims[i] + p[i];
    return k;
  }

  // The spread-out recursion on one position that is stepped and stepped back.
  int Spread(int d0, int depth, const Array<int>& position, const Array<int>& dims,
             const Array<int>& coarseNumber) {
    int d = d0;
    while (d <= position.length && !(spread[d] % 2 == 0 && d <= coarsen.length && coarsen[d])) ++d;
    if (d <= position.length) {
      bool first = false;
      if (spread[d] < dims[d]) {
        spread[d] += 1;
        Spread(d, depth + 1, position, dims, coarseNumber);
        spread[d] -= 1;
        first = true;
      }
      if (spread[d] > 1) {
        spread[d] -= 1;
        Spread(d, depth + (first ? 2 : 1), position, dims, coarseNumber);
        spread[d] += 1;
      }
      return 0;
    }
    const int row = LinearIndex(dims, position);
    const int column = depth == 0 ? coarseNumber[row] : coarseNumber[LinearIndex(dims, spread)];
    prolongation.Insert(row, column, T(1.0));
    return 0;
  }

  // Shapes Ac: the halved grid for regular and geometric labelling, else
  // one dimension of nc nodes.
  int CoarseShape(const SparseMatrix<T>& A, int nc, Array<int>& d) {
    if (labellingType == LABEL_REGULAR || labellingType == LABEL_GEOMETRIC) {
      d.Reset(A.ndims);
      long long total = 1;
      for (int k = 1; k <= A.ndims; ++k) {
        const bool halved = k <= coarsen.length ? coarsen[k] : A.dims[k] >= 3;
        d[k] = halved ? (A.dims[k] - 1) / 2 + 1 : A.dims[k];
        total *= d[k];
      }
      if (total != nc) {
        std::cout << "Prolongation: coarse grid of " << total << " nodes for " << nc
                  << " coarse points!\n";
        return 1;
      }
      return 0;
    }
    d.Reset(1);
    d[1] = nc;
    return 0;
  }

  // Adds v at (I, J) unless the row is full and has no entry for J yet.
  static bool AddFits(SparseMatrix<T>& Ac, int I, int J, T v) {
    Line<T>& row = Ac.data[I];
    if (row.Full()) {
      if (I == J) {
        if (row.columns[1] != J) return false;
      } else {
        int k = 1;
        while (k <= row.count && row.columns[k] != J) ++k;
        if (k > row.count) return false;
      }
    }
    Ac.Add(I, J, v);
    return true;
  }

  // Ac := M^T A P with M = P or R, shaped by the labelling.
  int Galerkin(SparseMatrix<T>& A, SparseMatrix<T>& M, SparseMatrix<T>& Ac) {
    const int nc = prolongation.largestColumn;
    Array<int> d;
    if (CoarseShape(A, nc, d) != 0) return 1;
    if (M.total != A.total || prolongation.total != A.total) {
      std::cout << "Prolongation: transfer matrices do not fit the level matrix!\n";
      return 1;
    }
    if (nc == 0) return Ac.Reset(d);
    if (GalerkinProduct(A, M, prolongation, nc, d, Ac) != 0) return Unfit();
    return 0;
  }

  // Coarse neighbours (value a_ik, column k) of node i; a coarse point is
  // its own only coarse neighbour, as in the matrix-dependent prolongation.
  void CoarseNeighbours(const SparseMatrix<T>& A, const Array<int>& c, int i,
                        std::vector<SparseMatrixEntry<T> >& out) {
    out.clear();
    const Line<T>& row = A.data[i];
    SparseMatrixEntry<T> e;
    if (c[i] != 0) {
      e.value = row.count > 0 ? row.values[1] : T(0);
      e.column = i;
      out.push_back(e);
      return;
    }
    for (int k = 1; k <= row.count; ++k) {
      const int j = row.columns[k];
      if (!InRange(j, A.total) || c[j] == 0) continue;
      e.value = row.values[k];
      e.column = j;
      out.push_back(e);
    }
  }

  int MatrixDependentProduct(SparseMatrix<T>& A, const Array<int>& c, const Array<T>& s,
                             SparseMatrix<T>& Ac) {
    const int n = A.total;
    for (int i = 1; i <= n; ++i) {
      CoarseNeighbours(A, c, i, nearFine);
      const Line<T>& row = A.data[i];
      for (int ka = 1; ka <= row.count; ++ka) {
        const int j = row.columns[ka];
        if (!InRange(j, n)) continue;
        const T a = row.values[ka];
        CoarseNeighbours(A, c, j, nearCoarse);
        for (const SparseMatrixEntry<T>& e1 : nearFine) {
          for (const SparseMatrixEntry<T>& e2 : nearCoarse) {
            const int k1 = e1.column;
            const int k2 = e2.column;
            T v;
            if (k1 == i && k2 == j) {
              v = a;
            } else if (k1 == i) {
              v = a * (e2.value / s[j]);
            } else if (k2 == j) {
              v = a * (e1.value / s[i]);
            } else {
              v = (a * (e1.value / s[i])) * (e2.value / s[j]);
            }
            if (!AddFits(Ac, c[k1], c[k2], v)) return kOverflow;
          }
        }
      }
    }
    return 0;
  }
};
