// Allocation, eigen-decomposition and FFT helpers with 1-based index ranges.
#include "filter/moments.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <type_traits>
#include <vector>

#include <immintrin.h>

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

// Four 3x3 QL iterations in the lanes of one vector: every lane takes the
// very operations TqliPass takes on its system, in the same order; lanes
// whose system is at another stage are masked. The rare exits (iteration
// limit, underflow of a rotation) are left to the scalar passes.
typedef double Lanes __attribute__((vector_size(32)));
typedef long Masks __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));

__attribute__((target("avx2"), always_inline)) inline bool Any(Masks m) {
  return (m[0] | m[1] | m[2] | m[3]) != 0;
}

__attribute__((target("avx2"), always_inline)) inline Lanes Abs(Lanes x) {
  return reinterpret_cast<Lanes>(reinterpret_cast<Masks>(x) & 0x7fffffffffffffffL);
}

__attribute__((target("avx2"), always_inline)) inline FloatLanes Abs(FloatLanes x) {
  return reinterpret_cast<FloatLanes>(reinterpret_cast<IntLanes>(x) & 0x7fffffff);
}

// Pythag of the lanes rounded to float, as Pythag does it.
__attribute__((target("avx2"), always_inline)) inline Lanes Widen(FloatLanes x) {
  return reinterpret_cast<Lanes>(_mm256_cvtps_pd(reinterpret_cast<__m128>(x)));
}

__attribute__((target("avx2"), always_inline)) inline FloatLanes Narrow(Lanes x) {
  return reinterpret_cast<FloatLanes>(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(x)));
}

__attribute__((target("avx2"), always_inline)) inline Lanes PythagLanes(Lanes a, Lanes b) {
  const FloatLanes absa = Abs(Narrow(a));
  const FloatLanes absb = Abs(Narrow(b));
  const IntLanes aBigger = absa > absb;
  const FloatLanes num = aBigger ? absb : absa;
  const FloatLanes den = aBigger ? absa : absb;
  const FloatLanes q = num / den;
  const Lanes qq = Widen(q * q);
  const Lanes root = reinterpret_cast<Lanes>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(1.0 + qq)));
  const FloatLanes r = Narrow(Widen(den) * root);
  const IntLanes zero = (~aBigger) & (absb == 0.0f);
  return Widen(zero ? FloatLanes{0, 0, 0, 0} : r);
}

// a[i] per lane, i in 1..3.
__attribute__((target("avx2"), always_inline)) inline Lanes Pick(const Lanes* a, Masks i) {
  return i == 1 ? a[1] : (i == 2 ? a[2] : a[3]);
}

__attribute__((target("avx2"), always_inline)) inline void Put(Lanes* a, Masks i, Lanes v,
                                                               Masks where) {
  for (int j = 1; j <= 3; ++j) a[j] = (where & (i == j)) ? v : a[j];
}

// kGroups groups of four systems step together, statement by statement,
// so that their chains of divisions and roots overlap.
constexpr int kGroups = 2;

// One pass of every live lane; false when a lane needs the scalar passes.
__attribute__((target("avx2"), always_inline)) inline bool TqliLanePass(
    Lanes (*d)[4], Lanes (*e)[4], Lanes (*z)[4][4], Masks* l, Masks* iterations, Masks* live) {
  const Masks one = {1, 1, 1, 1}, two = one + one, three = two + one;
  Masks m[kGroups], turn[kGroups];
  bool anyTurn = false;
  for (int q = 0; q < kGroups; ++q) {
    const Lanes dd1 = Abs(d[q][1]) + Abs(d[q][2]);
    const Masks split1 = Abs(e[q][1]) + dd1 == dd1;
    const Lanes dd2 = Abs(d[q][2]) + Abs(d[q][3]);
    const Masks split2 = Abs(e[q][2]) + dd2 == dd2;
    m[q] = l[q] == 1 ? (split1 ? one : (split2 ? two : three))
                     : (l[q] == 2 ? (split2 ? two : three) : three);
    const Masks next = live[q] & (m[q] == l[q]);
    turn[q] = live[q] & ~next;
    if (Any(turn[q] & (iterations[q] == 30))) return false;
    l[q] = next ? l[q] + 1 : l[q];
    iterations[q] = next ? 0 : (turn[q] ? iterations[q] + 1 : iterations[q]);
    live[q] = next ? (l[q] <= 3) : live[q];
    anyTurn = anyTurn || Any(turn[q]);
  }
  if (!anyTurn) return true;

  Lanes g[kGroups], s[kGroups], c[kGroups], p[kGroups];
  for (int q = 0; q < kGroups; ++q) {
    const Lanes dl = Pick(d[q], l[q]), el = Pick(e[q], l[q]);
    g[q] = (Pick(d[q], l[q] + 1) - dl) / (2.0 * el);
    const Lanes r = PythagLanes(g[q], Lanes{1, 1, 1, 1});
    g[q] = Pick(d[q], m[q]) - dl + el / (g[q] + (g[q] >= 0.0 ? Abs(r) : -Abs(r)));
    s[q] = Lanes{1, 1, 1, 1};
    c[q] = Lanes{1, 1, 1, 1};
    p[q] = Lanes{0, 0, 0, 0};
  }
  for (int t = 0; t < 2; ++t) {
    Masks i[kGroups], act[kGroups];
    bool anyAct = false;
    for (int q = 0; q < kGroups; ++q) {
      i[q] = m[q] - 1 - t;
      act[q] = turn[q] & (i[q] >= l[q]);
      anyAct = anyAct || Any(act[q]);
    }
    if (!anyAct) break;
    for (int q = 0; q < kGroups; ++q) {
      const Lanes ei = Pick(e[q], i[q]);
      const Lanes f = s[q] * ei;
      const Lanes b = c[q] * ei;
      const Lanes r = PythagLanes(f, g[q]);
      Put(e[q], i[q] + 1, r, act[q]);
      if (Any(act[q] & (r == 0.0))) return false;
      const Lanes sn = f / r;
      const Lanes cn = g[q] / r;
      const Lanes gi = Pick(d[q], i[q] + 1) - p[q];
      const Lanes ri = (Pick(d[q], i[q]) - gi) * sn + 2.0 * cn * b;
      const Lanes pn = sn * ri;
      Put(d[q], i[q] + 1, gi + pn, act[q]);
      const Lanes gn = cn * ri - b;
      for (int k = 1; k <= 3; ++k) {
        const Lanes zi1 = Pick(z[q][k], i[q] + 1);
        const Lanes zi = Pick(z[q][k], i[q]);
        Put(z[q][k], i[q] + 1, sn * zi + cn * zi1, act[q]);
        Put(z[q][k], i[q], cn * zi - sn * zi1, act[q]);
      }
      s[q] = act[q] ? sn : s[q];
      c[q] = act[q] ? cn : c[q];
      g[q] = act[q] ? gn : g[q];
      p[q] = act[q] ? pn : p[q];
    }
  }
  for (int q = 0; q < kGroups; ++q) {
    Put(d[q], l[q], Pick(d[q], l[q]) - p[q], turn[q]);
    Put(e[q], l[q], g[q], turn[q]);
    Put(e[q], m[q], Lanes{0, 0, 0, 0}, turn[q]);
  }
  return true;
}

// Tred2 on the 3x3 systems of the lanes, the same operations in the same
// order as Tred2 with n = 3; the two branches are taken per lane.
__attribute__((target("avx2"), always_inline)) inline Lanes Sqrt(Lanes x) {
  return reinterpret_cast<Lanes>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
}

__attribute__((target("avx2"), always_inline)) inline void Tred2Lanes(Lanes (*a)[4], Lanes* d,
                                                                      Lanes* e) {
  const Lanes zero = {0, 0, 0, 0};
  // Row 3 (l = 2).
  Lanes h = zero;
  Lanes scale = zero;
  scale += Abs(a[3][1]);
  scale += Abs(a[3][2]);
  const Masks reduced = scale == 0.0;
  {
    const Lanes a31 = a[3][1] / scale;
    Lanes hh = h;
    hh += a31 * a31;
    const Lanes a32 = a[3][2] / scale;
    hh += a32 * a32;
    const Lanes last = a32;
    const Lanes root = Sqrt(hh);
    const Lanes sigma = last >= 0.0 ? -root : root;
    const Lanes e3 = scale * sigma;
    hh -= last * sigma;
    const Lanes u2 = last - sigma;
    Lanes uDotP = zero;
    // j = 1
    const Lanes a13 = a31 / hh;
    Lanes au = zero;
    au += a[1][1] * a31;
    au += a[2][1] * u2;
    Lanes e1 = au / hh;
    uDotP += e1 * a31;
    // j = 2
    const Lanes a23 = u2 / hh;
    au = zero;
    au += a[2][1] * a31;
    au += a[2][2] * u2;
    Lanes e2 = au / hh;
    uDotP += e2 * u2;
    const Lanes K = uDotP / (hh + hh);
    // j = 1
    Lanes q1 = e1 - K * a31;
    e1 = q1;
    const Lanes a11 = a[1][1] - (a31 * e1 + q1 * a31);
    // j = 2
    Lanes q2 = e2 - K * u2;
    e2 = q2;
    const Lanes a21 = a[2][1] - (u2 * e1 + q2 * a31);
    const Lanes a22 = a[2][2] - (u2 * e2 + q2 * u2);
    e[3] = reduced ? a[3][2] : e3;
    h = reduced ? h : hh;
    a[3][1] = reduced ? a[3][1] : a31;
    a[3][2] = reduced ? a[3][2] : u2;
    a[1][3] = reduced ? a[1][3] : a13;
    a[2][3] = reduced ? a[2][3] : a23;
    e[1] = reduced ? e[1] : e1;
    e[2] = reduced ? e[2] : e2;
    a[1][1] = reduced ? a[1][1] : a11;
    a[2][1] = reduced ? a[2][1] : a21;
    a[2][2] = reduced ? a[2][2] : a22;
  }
  d[3] = h;
  // Row 2 (l = 1).
  e[2] = a[2][1];
  d[2] = zero;
  d[1] = zero;
  e[1] = zero;
  // The product of the reflections; rows 1 and 2 have none.
  d[1] = a[1][1];
  a[1][1] = Lanes{1, 1, 1, 1};
  d[2] = a[2][2];
  a[2][2] = Lanes{1, 1, 1, 1};
  a[1][2] = a[2][1] = zero;
  {
    const Masks reflect = d[3] != 0.0;
    Lanes g = zero;
    g += a[3][1] * a[1][1];
    g += a[3][2] * a[2][1];
    const Lanes b11 = a[1][1] - g * a[1][3];
    const Lanes b21 = a[2][1] - g * a[2][3];
    g = zero;
    g += a[3][1] * a[1][2];
    g += a[3][2] * a[2][2];
    const Lanes b12 = a[1][2] - g * a[1][3];
    const Lanes b22 = a[2][2] - g * a[2][3];
    a[1][1] = reflect ? b11 : a[1][1];
    a[2][1] = reflect ? b21 : a[2][1];
    a[1][2] = reflect ? b12 : a[1][2];
    a[2][2] = reflect ? b22 : a[2][2];
  }
  d[3] = a[3][3];
  a[3][3] = Lanes{1, 1, 1, 1};
  a[1][3] = a[3][1] = zero;
  a[2][3] = a[3][2] = zero;
}

__attribute__((target("avx2"))) bool TqliLanes(Lanes (*d)[4], Lanes (*e)[4], Lanes (*z)[4][4]) {
  Masks l[kGroups], iterations[kGroups], live[kGroups];
  for (int q = 0; q < kGroups; ++q) {
    l[q] = Masks{1, 1, 1, 1};
    iterations[q] = Masks{0, 0, 0, 0};
    live[q] = Masks{-1, -1, -1, -1};
  }
  for (;;) {
    bool any = false;
    for (int q = 0; q < kGroups; ++q) any = any || Any(live[q]);
    if (!any) return true;
    if (!TqliLanePass(d, e, z, l, iterations, live)) return false;
  }
}

// Eigen-systems of up to 8 tensors in the lanes of two groups; false when
// one of them needs the scalar passes, which then start afresh.
__attribute__((target("avx2"))) bool EigenLanes(int count, const float t[][6], float ev[][3],
                                                float evec[][9]) {
  static_assert(Moments::kEigenBlock == 4 * kGroups, "one system per lane");
  const Lanes zero = {0, 0, 0, 0};
  Lanes d[kGroups][4], e[kGroups][4], z[kGroups][4][4];
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < 4; ++i) {
      d[g][i] = e[g][i] = zero;
      for (int j = 0; j < 4; ++j) z[g][i][j] = zero;
    }
  }
  // Lanes without a system of their own repeat the first one.
  for (int q = 0; q < Moments::kEigenBlock; ++q) {
    const float* tq = t[q < count ? q : 0];
    Lanes(*m)[4] = z[q / 4];
    const int lane = q % 4;
    m[1][1][lane] = tq[0];
    m[1][2][lane] = m[2][1][lane] = tq[1];
    m[1][3][lane] = m[3][1][lane] = tq[2];
    m[2][2][lane] = tq[3];
    m[2][3][lane] = m[3][2][lane] = tq[4];
    m[3][3][lane] = tq[5];
  }
  for (int g = 0; g < kGroups; ++g) {
    Tred2Lanes(z[g], d[g], e[g]);
    e[g][1] = e[g][2];
    e[g][2] = e[g][3];
    e[g][3] = zero;
  }
  if (!TqliLanes(d, e, z)) return false;
  for (int q = 0; q < count; ++q) {
    const int g = q / 4, lane = q % 4;
    for (int k = 1; k <= 3; ++k) {
      ev[q][k - 1] = static_cast<float>(d[g][k][lane]);
      for (int i = 1; i <= 3; ++i)
        evec[q][(k - 1) * 3 + i - 1] = static_cast<float>(z[g][i][k][lane]);
    }
  }
  return true;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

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
  EigenSystem3BlockBy(count, t, ev, evec, HasAvx2());
}

void Moments::EigenSystem3BlockSteps(int count, const float t[][6], float ev[][3],
                                     float evec[][9]) {
  EigenSystem3BlockBy(count, t, ev, evec, false);
}

void Moments::EigenSystem3BlockBy(int count, const float t[][6], float ev[][3], float evec[][9],
                                  bool lanes) {
  if (count > kEigenBlock) count = kEigenBlock;
  if (lanes && count > 0 && EigenLanes(count, t, ev, evec)) return;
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
