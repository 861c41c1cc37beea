// Eigen-systems of symmetric 3x3 tensors in vector lanes, for the blocks
// of Moments::EigenSystem3Block.
#include "filter/eigen_lanes.h"

#include <immintrin.h>

namespace {

// Four 3x3 QL iterations in the lanes of one vector: every lane takes the
// very operations the scalar QL pass (moments_nr.cpp) takes on its system,
// in the same order; lanes whose system is at another stage are masked. The rare exits (iteration
// limit, underflow of a rotation) are left to the scalar passes.
typedef double Lanes __attribute__((vector_size(32)));
typedef long Masks __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));

// A true lane of a comparison has all its bits set, which reads as -1, so the OR of the four lanes
// is nonzero as soon as one lane is true.
__attribute__((target("avx2"), always_inline)) inline bool Any(Masks m) {
  return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// Clears the sign bit alone, so no lane branches and -0.0 becomes 0.0.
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

// The larger magnitude is factored out before squaring, so the square of a large number is never
// formed. For a = 3, b = 4 the quotient is 0.75, its square 0.5625, the root of 1.5625 is 1.25 and
// 4 * 1.25 gives 5. The narrowing steps are part of the result: leaving one out changes the last
// bits against the scalar pass.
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
  // When both inputs are zero the quotient above is 0 / 0, a NaN; this mask puts 0 in its place.
  const IntLanes zero = (~aBigger) & (absb == 0.0f);
  return Widen(zero ? FloatLanes{0, 0, 0, 0} : r);
}

// a[i] per lane, i in 1..3.
__attribute__((target("avx2"), always_inline)) inline Lanes Pick(const Lanes* a, Masks i) {
  // An index other than 1 or 2 reads a[3]. Finished lanes (l = 4) and lanes without a rotation (i
  // below 1) therefore still read inside the array, and masks discard what they compute.
  return i == 1 ? a[1] : (i == 2 ? a[2] : a[3]);
}

// Writes v only in lanes set in where; an index outside 1..3 matches no j and changes nothing.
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
  // Each pass either moves a lane on to its next eigenvalue or gives it one QL sweep. Lanes that
  // do neither still run through the arithmetic and may produce infinities or NaNs, so every store
  // has to go through turn, act or next.
  const Masks one = {1, 1, 1, 1}, two = one + one, three = two + one;
  Masks m[kGroups], turn[kGroups];
  bool anyTurn = false;
  for (int q = 0; q < kGroups; ++q) {
    const Lanes dd1 = Abs(d[q][1]) + Abs(d[q][2]);
    // An off-diagonal entry counts as zero when adding it to the neighbouring diagonal magnitudes
    // no longer changes their sum in double.
    const Masks split1 = Abs(e[q][1]) + dd1 == dd1;
    const Lanes dd2 = Abs(d[q][2]) + Abs(d[q][3]);
    const Masks split2 = Abs(e[q][2]) + dd2 == dd2;
    // m is the first index from l on whose off-diagonal entry is negligible, or 3 if there is
    // none. With l = 1, a large e[1] and a negligible e[2], m is 2 and only the leading 2x2 block
    // is rotated.
    m[q] = l[q] == 1 ? (split1 ? one : (split2 ? two : three))
                     : (l[q] == 2 ? (split2 ? two : three) : three);
    // With m equal to l, eigenvalue l has converged: the lane steps to l + 1, restarts its count
    // and does not rotate in this pass. It goes dead once l reaches 4.
    const Masks next = live[q] & (m[q] == l[q]);
    turn[q] = live[q] & ~next;
    // A thirty-first sweep for the same eigenvalue is refused, which also bounds the loop in
    // TqliLanes.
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
    // The shift comes from the 2x2 block at l, and r takes the sign of g so that the denominator
    // cannot cancel. For diagonal 2, 2 and off-diagonal 1 with m = 2, g is 0, r is 1 and the new g
    // is 2 - 2 + 1 = 1, which is d[m] less the eigenvalue 1.
    g[q] = (Pick(d[q], l[q] + 1) - dl) / (2.0 * el);
    const Lanes r = PythagLanes(g[q], Lanes{1, 1, 1, 1});
    g[q] = Pick(d[q], m[q]) - dl + el / (g[q] + (g[q] >= 0.0 ? Abs(r) : -Abs(r)));
    s[q] = Lanes{1, 1, 1, 1};
    c[q] = Lanes{1, 1, 1, 1};
    p[q] = Lanes{0, 0, 0, 0};
  }
  // The rotations run from i = m - 1 down to l. As m - l is at most 2, two rounds are enough, and
  // a lane with m - l = 1 sits out the second.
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
      // A zero radius in a rotating lane would make the divisions below meaningless. Lanes that
      // are masked out may have r = 0 without harm.
      if (Any(act[q] & (r == 0.0))) return false;
      const Lanes sn = f / r;
      const Lanes cn = g[q] / r;
      const Lanes gi = Pick(d[q], i[q] + 1) - p[q];
      const Lanes ri = (Pick(d[q], i[q]) - gi) * sn + 2.0 * cn * b;
      const Lanes pn = sn * ri;
      Put(d[q], i[q] + 1, gi + pn, act[q]);
      const Lanes gn = cn * ri - b;
      // Columns i and i + 1 of z turn with the matrix, so column k stays the eigenvector belonging
      // to d[k].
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
  // Closes the sweep for the lanes that rotated. The first rotation wrote its radius to e[m], so
  // that entry has to be cleared here.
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

// Reduces a to tridiagonal form with a single reflection and overwrites a with that reflection as
// a matrix. On return d holds the diagonal and e[2], e[3] the off-diagonals.
__attribute__((target("avx2"), always_inline)) inline void Tred2Lanes(Lanes (*a)[4], Lanes* d,
                                                                      Lanes* e) {
  const Lanes zero = {0, 0, 0, 0};
  // Row 3 (l = 2).
  Lanes h = zero;
  Lanes scale = zero;
  scale += Abs(a[3][1]);
  scale += Abs(a[3][2]);
  // Row 3 has nothing to eliminate when both its off-diagonal entries are 0. The block below then
  // divides by 0 in that lane, and the selects at its end keep the old values.
  const Masks reduced = scale == 0.0;
  {
    const Lanes a31 = a[3][1] / scale;
    Lanes hh = h;
    hh += a31 * a31;
    const Lanes a32 = a[3][2] / scale;
    hh += a32 * a32;
    const Lanes last = a32;
    const Lanes root = Sqrt(hh);
    // Sigma gets the sign opposite to last, so last - sigma adds magnitudes and loses no digits.
    // Entries 3 and 4 have scale 7: the root is 5/7, sigma -5/7, e3 -5, u2 9/7 and hh becomes
    // 45/49.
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
    // Half of u.p / h, so that subtracting u q' + q u' applies the reflection from both sides at
    // once. Only the lower triangle is updated.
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
  // Until the reflection is multiplied out, d[3] holds h, where 0 means that row 3 needed none.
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
    // Row 3 still holds u and column 3 still holds u / h, so this forms I - u u' / h and must run
    // before both are cleared below. For the entries 3 and 4 above, the block becomes 0.8, -0.6,
    // -0.6, -0.8.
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

}  // namespace

// Two groups of four lanes; lanes without a tensor of their own repeat the
// first one.
__attribute__((target("avx2"))) bool EigenSystem3Lanes(int count, const float t[][6],
                                                       float ev[][3], float evec[][9]) {
  static_assert(kEigenLanes == 4 * kGroups, "one system per lane");
  const Lanes zero = {0, 0, 0, 0};
  Lanes d[kGroups][4], e[kGroups][4], z[kGroups][4][4];
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < 4; ++i) {
      d[g][i] = e[g][i] = zero;
      for (int j = 0; j < 4; ++j) z[g][i][j] = zero;
    }
  }
  for (int q = 0; q < kEigenLanes; ++q) {
    // Spare lanes read t[0], so count must be at least 1. It must not exceed kEigenLanes, as the
    // results are read back from lane q % 4 of group q / 4.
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
    // The reduction leaves the entry between rows k - 1 and k in e[k], while the QL pass expects
    // the one between k and k + 1 there. The 0 in e[3] ends the matrix.
    e[g][1] = e[g][2];
    e[g][2] = e[g][3];
    e[g][3] = zero;
  }
  // A failure may leave d, e and z half rotated, but they are local and ev and evec are still
  // unwritten, so the caller can start again from t.
  if (!TqliLanes(d, e, z)) return false;
  for (int q = 0; q < count; ++q) {
    const int g = q / 4, lane = q % 4;
    for (int k = 1; k <= 3; ++k) {
      // The eigenvalues keep the order in which the iteration left them; sorting is up to the
      // caller. Column k of z becomes the three consecutive entries from (k - 1) * 3.
      ev[q][k - 1] = static_cast<float>(d[g][k][lane]);
      for (int i = 1; i <= 3; ++i)
        evec[q][(k - 1) * 3 + i - 1] = static_cast<float>(z[g][i][k][lane]);
    }
  }
  return true;
}

bool HasEigenLanes() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
