// Allocation, eigen-decomposition and FFT helpers with 1-based index ranges.
#include "filter/moments.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <type_traits>
#include <vector>

#include "filter/eigen_lanes.h"

void Moments::nrerror(const char* text) {
  std::cout.flush();
  std::cerr << "Numerical Recipes run-time error...\n" << text << "\n...now exiting to system...\n";
  std::cerr.flush();
  std::exit(1);
}

namespace {

// Rows rl..rh of columns cl..ch in one block; the row table has one spare
// slot so that the shifted pointers stay inside it for ranges from 1.
template <class T>
T** AllocateMatrix(Moments& m, long rl, long rh, long cl, long ch) {
  const long rows = rh - rl + 1, cols = ch - cl + 1;
  T** table = rows >= 0 ? static_cast<T**>(std::malloc(sizeof(T*) * (rows + 1))) : nullptr;
  if (table == nullptr) m.nrerror("allocation failure 1 in matrix()");
  table += 1;
  table -= rl;
  const long cells = rows * cols;
  T* block = cols >= 0 ? static_cast<T*>(std::malloc(sizeof(T) * (cells + 1))) : nullptr;
  if (block == nullptr) m.nrerror("allocation failure 2 in matrix()");
  block += 1;
  block -= cl;
  for (long i = 0; i < rows; ++i) table[rl + i] = block + i * cols;
  return table;
}

template <class T>
void FreeMatrix(T** m, long rl, long cl) {
  std::free(m[rl] + cl - 1);
  std::free(m + rl - 1);
}

}  // namespace

float** Moments::matrix(long nrl, long nrh, long ncl, long nch) {
  return AllocateMatrix<float>(*this, nrl, nrh, ncl, nch);
}

double** Moments::dmatrix(long nrl, long nrh, long ncl, long nch) {
  return AllocateMatrix<double>(*this, nrl, nrh, ncl, nch);
}

void Moments::free_matrix(float** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }

void Moments::free_dmatrix(double** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }

float*** Moments::f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh) {
  const long nr = nrh - nrl + 1, nc = nch - ncl + 1, nd = ndh - ndl + 1;
  float*** t = nr >= 0 ? static_cast<float***>(std::malloc(sizeof(float**) * (nr + 1))) : nullptr;
  if (t == nullptr) nrerror("allocation failure 1 in f3tensor()");
  t += 1;
  t -= nrl;
  float** rows = nc >= 0 ? static_cast<float**>(std::malloc(sizeof(float*) * (nr * nc + 1)))
                         : nullptr;
  if (rows == nullptr) nrerror("allocation failure 2 in f3tensor()");
  rows += 1;
  rows -= ncl;
  float* cells = nd >= 0 ? static_cast<float*>(std::malloc(sizeof(float) * (nr * nc * nd + 1)))
                         : nullptr;
  if (cells == nullptr) nrerror("allocation failure 3 in f3tensor()");
  cells += 1;
  cells -= ndl;
  for (long i = 0; i < nr; ++i) {
    t[nrl + i] = rows + i * nc;
    for (long j = 0; j < nc; ++j) t[nrl + i][ncl + j] = cells + (i * nc + j) * nd;
  }
  return t;
}

void Moments::free_f3tensor(float*** t, long nrl, long, long ncl, long, long ndl, long) {
  std::free(t[nrl][ncl] + ndl - 1);
  std::free(t[nrl] + ncl - 1);
  std::free(t + nrl - 1);
}

namespace {

float Pythag(float a, float b) {
  const float absa = std::fabs(a), absb = std::fabs(b);
  if (absa > absb) {
    const float q = absb / absa;
    return static_cast<float>(absa * std::sqrt(1.0 + static_cast<double>(q * q)));
  }
  if (absb == 0.0f) return 0.0f;
  const float q = absa / absb;
  return static_cast<float>(absb * std::sqrt(1.0 + static_cast<double>(q * q)));
}

// Householder reduction of the symmetric a[1..n][1..n] to tridiagonal form,
// last row first. On return d holds the diagonal, e[2..n] the off-diagonal
// (e[1] = 0) and a the orthogonal matrix of the accumulated reflections.
// Rows is double** or a fixed array; a compile-time Size unrolls the loops
// without changing an operation.
template <class Rows, class Size>
void Tred2(Rows a, Size n, double* d, double* e) {
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 1) {
      double scale = 0.0;
      for (int k = 1; k <= l; ++k) scale += std::fabs(a[i][k]);
      if (scale == 0.0) {
        e[i] = a[i][l];  // the row is reduced already
      } else {
        // Reflection u (kept in row i) that zeroes a[i][1..l-1].
        for (int k = 1; k <= l; ++k) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        const double last = a[i][l];
        const double sigma = last >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * sigma;
        h -= last * sigma;
        a[i][l] = last - sigma;
        // p = A u / H into e[1..l]; u/H into column i for the accumulation.
        double uDotP = 0.0;
        for (int j = 1; j <= l; ++j) {
          a[j][i] = a[i][j] / h;
          double au = 0.0;
          for (int k = 1; k <= j; ++k) au += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; ++k) au += a[k][j] * a[i][k];
          e[j] = au / h;
          uDotP += e[j] * a[i][j];
        }
        // q = p - K u, then A := A - q u' - u q' on the lower triangle.
        const double K = uDotP / (h + h);
        for (int j = 1; j <= l; ++j) {
          const double uj = a[i][j];
          const double qj = e[j] - K * uj;
          e[j] = qj;
          for (int k = 1; k <= j; ++k) a[j][k] -= (uj * e[k] + qj * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    d[i] = h;
  }
  d[1] = 0.0;
  e[1] = 0.0;
  // Build the product of the reflections in place, first row first.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d[i] != 0.0) {
      for (int j = 1; j <= l; ++j) {
        double g = 0.0;
        for (int k = 1; k <= l; ++k) g += a[i][k] * a[k][j];
        for (int k = 1; k <= l; ++k) a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1.0;
    for (int j = 1; j <= l; ++j) a[j][i] = a[i][j] = 0.0;
  }
}

// QL iteration with implicit shifts on the tridiagonal (d, e); z collects
// the rotations, so z from tred2 ends as the eigenvectors (columns). Split
// into passes, so that independent eigen-systems can take turns.
template <class Size>
void TqliShift(double* e, Size n) {
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  e[n] = 0.0;
}

// One pass of the QL loop on eigenvalue l: on to the next eigenvalue when
// l's has split off, else one iteration. False once every eigenvalue is
// done, or when the iteration limit gave up.
template <class Rows, class Size>
bool TqliPass(double* d, double* e, Size n, Rows z, int& l, int& iterations) {
  if (l > n) return false;
  // The first negligible off-diagonal element splits the matrix.
  int m;
  for (m = l; m <= n - 1; ++m) {
    const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
    if (std::fabs(e[m]) + dd == dd) break;
  }
  if (m == l) {
    ++l;
    iterations = 0;
    return l <= n;
  }
  if (iterations++ == 30) {
    std::cout << "too may iterations in tqli!\n";
    for (int i = 1; i <= n; ++i) {
      d[i] = 1.0;
      for (int j = 1; j <= n; ++j) z[i][j] = i == j ? 1.0 : 0.0;
    }
    l = n + 1;
    return false;
  }
  // Wilkinson shift from the leading 2x2 block.
  double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
  double r = Pythag(static_cast<float>(g), 1.0f);
  g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
  double s = 1.0, c = 1.0, p = 0.0;
  for (int i = m - 1; i >= l; --i) {
    double f = s * e[i];
    const double b = c * e[i];
    r = Pythag(static_cast<float>(f), static_cast<float>(g));
    e[i + 1] = r;
    if (r == 0.0) {
      // Underflow: the split moved; look for it again.
      d[i + 1] -= p;
      e[m] = 0.0;
      return true;
    }
    s = f / r;
    c = g / r;
    g = d[i + 1] - p;
    r = (d[i] - g) * s + 2.0 * c * b;
    p = s * r;
    d[i + 1] = g + p;
    g = c * r - b;
    for (int k = 1; k <= n; ++k) {
      f = z[k][i + 1];
      z[k][i + 1] = s * z[k][i] + c * f;
      z[k][i] = c * z[k][i] - s * f;
    }
  }
  d[l] -= p;
  e[l] = g;
  e[m] = 0.0;
  return true;
}

template <class Rows, class Size>
void Tqli(double* d, double* e, Size n, Rows z) {
  TqliShift(e, n);
  int l = 1, iterations = 0;
  while (TqliPass(d, e, n, z, l, iterations)) {
  }
}

using Three = std::integral_constant<int, 3>;

}  // namespace

float Moments::pythag(float a, float b) { return Pythag(a, b); }

void Moments::tred2(double** a, int n, double* d, double* e) { Tred2(a, n, d, e); }

void Moments::tqli(double* d, double* e, int n, double** z) { Tqli(d, e, n, z); }

void Moments::EigenSystem3(const float t[6], float ev[3], float evec[9]) {
  float tb[1][6], evb[1][3], evecb[1][9];
  for (int k = 0; k < 6; ++k) tb[0][k] = t[k];
  EigenSystem3Block(1, tb, evb, evecb);
  for (int k = 0; k < 3; ++k) ev[k] = evb[0][k];
  for (int k = 0; k < 9; ++k) evec[k] = evecb[0][k];
}

void Moments::EigenSystem3Block(int count, const float t[][6], float ev[][3], float evec[][9]) {
  EigenSystem3BlockBy(count, t, ev, evec, HasEigenLanes());
}

void Moments::EigenSystem3BlockSteps(int count, const float t[][6], float ev[][3],
                                     float evec[][9]) {
  EigenSystem3BlockBy(count, t, ev, evec, false);
}

void Moments::EigenSystem3BlockBy(int count, const float t[][6], float ev[][3], float evec[][9],
                                  bool lanes) {
  if (count > kEigenBlock) count = kEigenBlock;
  static_assert(kEigenBlock == kEigenLanes, "one system per lane");
  if (lanes && count > 0 && EigenSystem3Lanes(count, t, ev, evec)) return;
  // The QL passes of the systems take turns: each one is a chain of
  // dependent divisions and roots, and the processor overlaps the chains.
  double a[kEigenBlock][4][4];
  double d[kEigenBlock][4];
  double e[kEigenBlock][4];
  int l[kEigenBlock], iterations[kEigenBlock];
  bool live[kEigenBlock];
  if (count > kEigenBlock) count = kEigenBlock;
  for (int q = 0; q < count; ++q) {
    double(*m)[4] = a[q];
    m[1][1] = t[q][0];
    m[1][2] = m[2][1] = t[q][1];
    m[1][3] = m[3][1] = t[q][2];
    m[2][2] = t[q][3];
    m[2][3] = m[3][2] = t[q][4];
    m[3][3] = t[q][5];
    for (int k = 0; k < 4; ++k) d[q][k] = e[q][k] = 0.0;
    Tred2(m, Three(), d[q], e[q]);
    TqliShift(e[q], Three());
    l[q] = 1;
    iterations[q] = 0;
    live[q] = true;
  }
  for (bool any = true; any;) {
    any = false;
    for (int q = 0; q < count; ++q) {
      if (!live[q]) continue;
      live[q] = TqliPass(d[q], e[q], Three(), a[q], l[q], iterations[q]);
      any = any || live[q];
    }
  }
  for (int q = 0; q < count; ++q) {
    for (int k = 1; k <= 3; ++k) {
      ev[q][k - 1] = static_cast<float>(d[q][k]);
      for (int i = 1; i <= 3; ++i) evec[q][(k - 1) * 3 + i - 1] = static_cast<float>(a[q][i][k]);
    }
  }
}
