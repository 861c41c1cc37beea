#pragma once

#include <vector>

#include "core/array.h"
#include "filter/sparse_matrix.h"

// Ac := M^T A P on nc coarse nodes shaped by d. Each coarse row is formed
// at once from the fine rows that restrict to it, in the order of the
// fine-row loop (fine row, entry of A, entry of M, entry of P), so every
// coarse entry sums its terms in that order and the entries stand in the
// order they were first touched, diagonal first. The rows get the width
// they need. 1 when a column of M or P lies outside the coarse nodes or the
// storage cannot be had.
template <class T>
int GalerkinProduct(const SparseMatrix<T>& A, const SparseMatrix<T>& M, const SparseMatrix<T>& P,
                    int nc, const Array<int>& d, SparseMatrix<T>& Ac) {
  const int n = A.total;
  auto InRange = [](int i, int m) { return i >= 1 && i <= m; };
  for (int j = 1; j <= n; ++j) {
    const Line<T>& row = P.data[j];
    for (int k = 1; k <= row.count; ++k)
      if (!InRange(row.columns[k], nc)) return 1;
  }
  // The fine rows of every coarse column of M, ascending, with the
  // entry positions of that column.
  std::vector<int> start(static_cast<size_t>(nc) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    const Line<T>& row = M.data[i];
    for (int k = 1; k <= row.count; ++k) {
      const int I = row.columns[k];
      if (!InRange(I, nc)) return 1;
      start[I + 1] += 1;
    }
  }
  for (int I = 1; I <= nc + 1; ++I) start[I] += start[I - 1];
  std::vector<int> fineRow(start[nc + 1]);
  std::vector<int> finePos(start[nc + 1]);
  {
    std::vector<int> fill(start.begin(), start.end());
    for (int i = 1; i <= n; ++i) {
      const Line<T>& row = M.data[i];
      for (int k = 1; k <= row.count; ++k) {
        const int at = fill[row.columns[k]]++;
        fineRow[at] = i;
        finePos[at] = k;
      }
    }
  }
  std::vector<int> rowStart(static_cast<size_t>(nc) + 2, 0);
  std::vector<int> cols;
  std::vector<T> vals;
  cols.reserve(static_cast<size_t>(nc) * 27);
  vals.reserve(static_cast<size_t>(nc) * 27);
  std::vector<int> where(static_cast<size_t>(nc) + 1, 0);  // column -> slot + 1 in the open row
  int widest = 0;
  for (int I = 1; I <= nc; ++I) {
    const size_t base = cols.size();
    rowStart[I] = static_cast<int>(base);
    for (int g = start[I]; g < start[I + 1];) {
      const int i = fineRow[g];
      int gEnd = g;
      while (gEnd < start[I + 1] && fineRow[gEnd] == i) ++gEnd;
      const Line<T>& rowA = A.data[i];
      const T* mv = M.data[i].values.data;
      for (int ka = 1; ka <= rowA.count; ++ka) {
        const int j = rowA.columns[ka];
        if (!InRange(j, n)) continue;
        const T a = rowA.values[ka];
        const Line<T>& rowP = P.data[j];
        const int* pc = rowP.columns.data;
        const T* pv = rowP.values.data;
        const int pn = rowP.count;
        for (int h = g; h < gEnd; ++h) {
          const T pa = mv[finePos[h]] * a;
          for (int kq = 1; kq <= pn; ++kq) {
            const int J = pc[kq];
            const T v = pa * pv[kq];
            const int at = where[J];
            if (at != 0) {
              vals[base + at - 1] += v;
            } else if (J == I && cols.size() > base) {
              // The diagonal goes first; the entry it displaces goes last.
              cols.push_back(cols[base]);
              vals.push_back(vals[base]);
              where[cols[base]] = static_cast<int>(cols.size() - base);
              cols[base] = J;
              vals[base] = v;
              where[J] = 1;
            } else {
              cols.push_back(J);
              vals.push_back(v);
              where[J] = static_cast<int>(cols.size() - base);
            }
          }
        }
      }
      g = gEnd;
    }
    const int count = static_cast<int>(cols.size() - base);
    if (count > widest) widest = count;
    for (size_t k = base; k < cols.size(); ++k) where[cols[k]] = 0;
  }
  rowStart[nc + 1] = static_cast<int>(cols.size());
  int width = 1;
  for (int k = 1; k <= d.length; ++k) width *= 3;
  if (widest > width) width = widest;
  if (Ac.Reset(d, width) != 0) return 1;
  if (Ac.total != nc) return 1;
  for (int I = 1; I <= nc; ++I) {
    Line<T>& row = Ac.data[I];
    row.count = rowStart[I + 1] - rowStart[I];
    for (int k = 0; k < row.count; ++k) {
      row.columns[k + 1] = cols[rowStart[I] + k];
      row.values[k + 1] = vals[rowStart[I] + k];
    }
  }
  Ac.largestColumn = 0;
  for (size_t k = 0; k < cols.size(); ++k)
    if (cols[k] > Ac.largestColumn) Ac.largestColumn = cols[k];
  return 0;
}
