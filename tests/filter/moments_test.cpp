/*
 * Checks the second-moment tensors of image windows and their eigen-systems. Moments reduces a
 * window to its mass, focal point and central tensor and passes the tensor to a 3x3 eigen-solver;
 * several faster routes do this for all voxels or elements at once. The tests set these routes
 * against each other or against references written here, with a tolerance where the order of the
 * additions differs and bit for bit where it must not. Element windows need even box sizes, or
 * 6003 is returned; the full and per-plane voxel variants need odd ones, or 6002.
 */
#include "filter/moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cubes.h"

namespace {

void MakeCube(DataCube& c, int nx, int ny, int nz, unsigned seed) {
  ASSERT_EQ(SizeCube(c, nx, ny, nz), 0);
  FillUniform(c, seed);
}

// Eigen-system of a symmetric 3x3 matrix through the reduction and the QL
// iteration, sorted by falling eigenvalue.
struct Eigen {
  double value[3];
  double vec[3][3];  // vec[k] is eigenvector k
};

// Runs tred2 and then tqli, in that order: the first replaces a by the transformation to
// tridiagonal form, which the second turns into the eigenvectors. Both count from 1, so d and e
// have an unused entry 0.
Eigen Decompose(Moments& m, const double t[3][3]) {
  double** a = m.dmatrix(1, 3, 1, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = t[i][j];
  double d[4], e[4];
  m.tred2(a, 3, d, e);
  m.tqli(d, e, 3, a);
  Eigen r;
  int order[3] = {0, 1, 2};
  // Sorts indices instead of values, so that each eigenvalue can still be matched with its column
  // of a.
  std::sort(order, order + 3, [&](int p, int q) { return d[p + 1] > d[q + 1]; });
  for (int k = 0; k < 3; ++k) {
    r.value[k] = d[order[k] + 1];
    for (int i = 0; i < 3; ++i) r.vec[k][i] = a[i + 1][order[k] + 1];
  }
  m.free_dmatrix(a, 1, 3, 1, 3);
  return r;
}

TEST(MomentsEigen, KnownTensorsComeBackWithWholeEigenvectors) {
  DataCube c;
  MakeCube(c, 2, 2, 2, 1);
  Moments m(&c);
  // R: rotation by 30 degrees about z, then 45 about x.
  const double s3 = std::sqrt(3.0) / 2, h = std::sqrt(0.5);
  const double Rz[3][3] = {{s3, -0.5, 0}, {0.5, s3, 0}, {0, 0, 1}};
  const double Rx[3][3] = {{1, 0, 0}, {0, h, -h}, {0, h, h}};
  // R = Rx * Rz, so a vector is turned about z first and about x second. The columns of R are the
  // eigenvectors of the rotated tensors.
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = 0;
      for (int k = 0; k < 3; ++k) R[i][j] += Rx[i][k] * Rz[k][j];
    }
  struct Case { const char* name; double lambda[3]; bool rotate; };
  const Case kCases[] = {
      {"diagonal", {1, 3, 2}, false},
      {"rotated", {5, 0.5, 2}, true},
      {"rotated, repeated eigenvalue", {2, 2, 7}, true},
      {"zero", {0, 0, 0}, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    double t[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        t[i][j] = 0;
        for (int q = 0; q < 3; ++q) {
          const double ri = k.rotate ? R[i][q] : (i == q), rj = k.rotate ? R[j][q] : (j == q);
          // Builds T = R * diag(lambda) * R^T term by term; without rotation the unit matrix takes
          // the place of R.
          t[i][j] += ri * k.lambda[q] * rj;
        }
      }
    Eigen e = Decompose(m, t);
    double sorted[3] = {k.lambda[0], k.lambda[1], k.lambda[2]};
    std::sort(sorted, sorted + 3, [](double p, double q) { return p > q; });
    // The rotations use a single-precision hypotenuse: float accuracy.
    for (int q = 0; q < 3; ++q) {
      EXPECT_NEAR(e.value[q], sorted[q], 1e-6);
      // Unit length, orthogonal to the others, and T v = lambda v.
      double len = 0;
      for (int i = 0; i < 3; ++i) len += e.vec[q][i] * e.vec[q][i];
      // The vectors are tested by their properties and not against the columns of R: signs are
      // free, and for the repeated eigenvalue 2 any orthonormal pair in its plane is a correct
      // answer.
      EXPECT_NEAR(len, 1.0, 1e-6);
      for (int p = 0; p < q; ++p) {
        double dot = 0;
        for (int i = 0; i < 3; ++i) dot += e.vec[p][i] * e.vec[q][i];
        EXPECT_NEAR(dot, 0.0, 1e-6);
      }
      for (int i = 0; i < 3; ++i) {
        double tv = 0;
        for (int j = 0; j < 3; ++j) tv += t[i][j] * e.vec[q][j];
        EXPECT_NEAR(tv, e.value[q] * e.vec[q][i], 1e-6);
      }
    }
    // The tensor diag(1, 3, 2) sorts to 3, 2, 1, which belong to y, z and x. The zero tensor is
    // left out, as its equal eigenvalues give no such order.
    if (!k.rotate && k.lambda[0] != 0) {
      // A diagonal tensor keeps the axes: eigenvalue 3 belongs to y.
      EXPECT_NEAR(std::fabs(e.vec[0][1]), 1.0, 1e-15);
      EXPECT_NEAR(std::fabs(e.vec[1][2]), 1.0, 1e-15);
      EXPECT_NEAR(std::fabs(e.vec[2][0]), 1.0, 1e-15);
    }
  }
}

TEST(MomentsEigen, NoConvergenceGivesUnitValuesAndIdentity) {
  DataCube c;
  MakeCube(c, 2, 2, 2, 1);
  Moments m(&c);
  // Comparisons with NaN are false, so the test for a negligible off-diagonal entry does not
  // succeed and the iteration runs into its limit. The caller then gets eigenvalues of 1 and the
  // unit matrix in place of half-finished numbers.
  const double t[3][3] = {{1, NAN, 0}, {NAN, 2, 1}, {0, 1, 3}};
  testing::internal::CaptureStdout();
  double** a = m.dmatrix(1, 3, 1, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = t[i][j];
  double d[4], e[4];
  m.tred2(a, 3, d, e);
  m.tqli(d, e, 3, a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "too may iterations in tqli!\n");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(d[i], 1.0);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(a[i][j], i == j ? 1.0 : 0.0);
  }
  m.free_dmatrix(a, 1, 3, 1, 3);
}

TEST(Moments, CornerBoxUsesTheVoxelsInside) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 2);
  Moments m(&c);
  // Covers -1 to 1 on each axis, of which 0 and 1 lie in the cube: 2*2*2 = 8 voxels contribute.
  Volume box(GEOMETRY_BOX, -1, -1, -1, 3, 3, 3, 1, 1, 1);
  Vector<float> fp(3);
  float mass = 0;
  ASSERT_EQ(m.focal_point(fp, box, mass), 0);
  float sm = 0, sx = 0, sy = 0, sz = 0;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const float v = c(x, y, z);
        sm += v;
        sx += v * x;
        sy += v * y;
        sz += v * z;
      }
  EXPECT_FLOAT_EQ(mass, sm);
  EXPECT_FLOAT_EQ(fp[1], sx / sm);
  EXPECT_FLOAT_EQ(fp[2], sy / sm);
  EXPECT_FLOAT_EQ(fp[3], sz / sm);

  // The tensor is central: the sum of v (x - fx)^2 and so on.
  Vector<float> T(9);
  ASSERT_EQ(m.inertian_tensor(T, box), 0);
  // The reference sums the central moments directly in double, while the tensor is in float, hence
  // the absolute tolerance.
  double t11 = 0, t12 = 0;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        t11 += c(x, y, z) * (x - fp[1]) * (x - fp[1]);
        t12 += c(x, y, z) * (x - fp[1]) * (y - fp[2]);
      }
  EXPECT_NEAR(T[1], t11, 1e-5);
  EXPECT_NEAR(T[2], t12, 1e-5);
  // The tensor is stored by rows from index 1, so 4, 7 and 8 mirror 2, 3 and 6. The mirrored
  // entries have to be equal exactly.
  EXPECT_EQ(T[4], T[2]);
  EXPECT_EQ(T[7], T[3]);
  EXPECT_EQ(T[8], T[6]);
}

TEST(Moments, ZeroMassGivesZeroTensorAndEigenvalues) {
  DataCube c;
  MakeCube(c, 3, 3, 3, 1);
  c.SetAll(0);
  Moments m(&c);
  Volume box(GEOMETRY_BOX, 0, 0, 0, 3, 3, 3, 1, 1, 1);
  Vector<float> ev(3), evec(9), fp(3);
  // Starts at 1, so that the 0 expected below has to be written by the call.
  float mass = 1;
  ASSERT_EQ(m.focal_point(fp, box, mass), 0);
  EXPECT_EQ(mass, 0);
  // The focal point is a quotient by the mass; for an empty window it has to be 0 and not the NaN
  // of 0/0.
  EXPECT_EQ(fp[1], 0);
  ASSERT_EQ(m.inertian_values(ev, evec, box), 0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(ev[k], 0);
  // Positions 1, 5 and 9 are the diagonal, so this expects the unit matrix as eigenvectors.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(evec[k], (k - 1) % 4 == 0 ? 1.0f : 0.0f);
}

TEST(Moments, ErrorCodes) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 1);
  Moments m(&c);
  Volume box3(GEOMETRY_BOX, 0, 0, 0, 3, 3, 3, 1, 1, 1);
  Volume box2(GEOMETRY_BOX, 0, 0, 2, 2, 1, 1);
  Volume even(GEOMETRY_BOX, 0, 0, 0, 2, 2, 2, 1, 1, 1);
  Vector<float> v2(2), v3(3), v9(9), v4(4);
  float mass;
  EXPECT_EQ(m.focal_point(v3, box2, mass), 4004);
  EXPECT_EQ(m.focal_point(v2, box3, mass), 6001);
  EXPECT_EQ(m.inertian_tensor(v4, box3), 6001);
  EXPECT_EQ(m.inertian_values(v3, v4, box3), 6001);
  EXPECT_EQ(m.inertian_values(v3, v9, box2), 4004);

  // A 4x4x4 cube has 64 voxels but 3*3*3 = 27 elements, so the two families of calls take result
  // arrays of different length.
  std::vector<Vector<float> > ev(64), evec(64), eev(27), eevec(27);
  for (auto& v : ev) v.Reset(3);
  for (auto& v : evec) v.Reset(9);
  for (auto& v : eev) v.Reset(3);
  for (auto& v : eevec) v.Reset(9);
  EXPECT_EQ(m.all_cube_inertian_values(ev.data(), evec.data(), even), 6002);
  EXPECT_EQ(m.fast_all_inertian_values(ev.data(), evec.data(), even), 6002);
  EXPECT_EQ(m.elemwise_fast2_all_inertian_values(eev.data(), eevec.data(), box3), 6003);
  EXPECT_EQ(m.elemwise_fast_all_inertian_values(eev.data(), eevec.data(), box3), 6003);
  EXPECT_EQ(m.elemwise_fast2_all_inertian_values(eev.data(), eevec.data(), box2), 4004);
  // Vectors of the wrong length are refused, not written past.
  eevec[5].Reset(3);
  // One vector among the 27 is too short, which must be enough for a refusal. It is planted after
  // the other element checks, which need correct vectors.
  EXPECT_EQ(m.elemwise_fast2_all_inertian_values(eev.data(), eevec.data(), even), 6001);
  Volume ball0(GEOMETRY_BALL, 0, 0, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(m.all_inertian_values(ev.data(), evec.data(), ball0), 4001);

  DataCube odd;
  MakeCube(odd, 33, 2, 2, 1);
  Moments mo(&odd);
  // 33 is not a power of two, although the other two axes are. The cube has 132 voxels and there
  // are 64 result vectors, so the refusal has to come before results are written.
  EXPECT_EQ(mo.fourier_all_inertian_values(ev.data(), evec.data(), box3, 33, 2, 2), 6004);
}

TEST(Moments, PowOfTwo) {
  struct Case { int n; int expect; };
  // 0 is reported as a power of two, so the answer 1 does not prove a usable axis length. 48 = 32
  // + 16 has two bits set, and -4 is refused although 4 would pass.
  const Case kCases[] = {{0, 1}, {1, 0}, {2, 1}, {32, 1}, {33, 0}, {48, 0}, {-4, 0}};
  DataCube c;
  Moments m(&c);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.n);
    EXPECT_EQ(m.pow_of_two(k.n), k.expect);
  }
}

// Element-wise windows: the sliding sums, the per-plane sums and single box
// integrations over voxels x+1-s/2 .. x+s/2 agree.
TEST(Moments, ElementwiseVariantsAgreeWithSingleBoxes) {
  DataCube c;
  MakeCube(c, 6, 5, 7, 3);
  Moments m(&c);
  struct Case { const char* name; int sx, sy, sz; };
  // Size 2 covers exactly the eight corners of an element. The last set exceeds the cube on every
  // axis, so its windows are clipped on several sides.
  const Case kCases[] = {{"own corners", 2, 2, 2}, {"wide", 4, 2, 6}, {"wider than cube", 8, 6, 10}};
  const int n = 5 * 4 * 6;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Volume box(GEOMETRY_BOX, 0, 0, 0, k.sx, k.sy, k.sz, 1, 1, 1);
    std::vector<Vector<float> > a(n), av(n), b(n), bv(n);
    for (int p = 0; p < n; ++p) {
      a[p].Reset(3);
      b[p].Reset(3);
      av[p].Reset(9);
      bv[p].Reset(9);
    }
    ASSERT_EQ(m.elemwise_fast2_all_inertian_values(a.data(), av.data(), box), 0);
    ASSERT_EQ(m.elemwise_fast_all_inertian_values(b.data(), bv.data(), box), 0);
    for (int z = 0; z < 6; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const int p = x + 5 * (y + 4 * z);
          // The window of an element lies symmetric about its middle. With size 4, element 0
          // covers voxels -1 to 2, of which 0 to 2 exist.
          Volume single(GEOMETRY_BOX, x + 1 - k.sx / 2, y + 1 - k.sy / 2, z + 1 - k.sz / 2, k.sx,
                        k.sy, k.sz, 1, 1, 1);
          Vector<float> ev(3), evec(9);
          ASSERT_EQ(m.inertian_values(ev, evec, single), 0);
          // Rounding may swap close eigenvalues: compare them sorted.
          std::vector<float> e = {ev[1], ev[2], ev[3]}, ea = {a[p][1], a[p][2], a[p][3]},
                             eb = {b[p][1], b[p][2], b[p][3]};
          for (auto* v : {&e, &ea, &eb}) std::sort(v->begin(), v->end());
          for (int q = 0; q < 3; ++q) {
            // The allowed error is relative, with a floor of 1e-2 so that eigenvalues near 0 do
            // not demand more than the float sums can give.
            const float scale = std::fabs(e[q]) + 1e-2f;
            EXPECT_NEAR(ea[q], e[q], 2e-3f * scale);
            EXPECT_NEAR(eb[q], e[q], 2e-3f * scale);
          }
        }
  }
}

// Per voxel: full boxes, per-plane sums, and the FFT (away from the faces,
// where its wrap-around does not reach) give the same eigenvalues.
TEST(Moments, VoxelwiseVariantsAgree) {
  DataCube c;
  // All axes are 8, a power of two, as the Fourier variant requires.
  MakeCube(c, 8, 8, 8, 4);
  Moments m(&c);
  Volume box(GEOMETRY_BOX, 0, 0, 0, 3, 3, 3, 1, 1, 1);
  const int n = 512;
  std::vector<Vector<float> > a(n), av(n), b(n), bv(n), f(n), fv(n);
  for (int p = 0; p < n; ++p) {
    for (auto* v : {&a[p], &b[p], &f[p]}) v->Reset(3);
    for (auto* v : {&av[p], &bv[p], &fv[p]}) v->Reset(9);
  }
  ASSERT_EQ(m.all_cube_inertian_values(a.data(), av.data(), box), 0);
  ASSERT_EQ(m.fast_all_inertian_values(b.data(), bv.data(), box), 0);
  ASSERT_EQ(m.fourier_all_inertian_values(f.data(), fv.data(), box, 8, 8, 8), 0);
  for (int p = 0; p < n; ++p) {
    const int x = p % 8, y = (p / 8) % 8, z = p / 64;
    // Rounding may swap close eigenvalues: compare them sorted.
    std::vector<float> ea = {a[p][1], a[p][2], a[p][3]}, eb = {b[p][1], b[p][2], b[p][3]},
                       ef = {f[p][1], f[p][2], f[p][3]};
    std::sort(ea.begin(), ea.end());
    std::sort(eb.begin(), eb.end());
    std::sort(ef.begin(), ef.end());
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(eb[q], ea[q], 1e-3f * (std::fabs(ea[q]) + 1e-2f));
    // A window of 3 reaches one voxel to each side. Voxels 1 to 6 of 0 to 7 stay clear of the
    // faces, where the transform would bring in values from the opposite side.
    if (x < 1 || y < 1 || z < 1 || x > 6 || y > 6 || z > 6) continue;
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(ef[q], ea[q], 1e-3f * (std::fabs(ea[q]) + 1e-1f));
  }
}

TEST(Moments, BallsPerVoxelMatchSingleBalls) {
  DataCube c;
  MakeCube(c, 5, 4, 3, 5);
  Moments m(&c);
  // Radii of 1, 2 and 1. The ball checked below has its centre at y = 1 and so reaches to y = -1,
  // which includes clipping at a face in the comparison.
  Volume ball(GEOMETRY_BALL, 0, 0, 0, 1, 2, 1, 1, 1, 1);
  const int n = 60;
  std::vector<Vector<float> > a(n), av(n);
  for (int p = 0; p < n; ++p) {
    a[p].Reset(3);
    av[p].Reset(9);
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(m.all_inertian_values(a.data(), av.data(), ball), 0);
  Volume single(GEOMETRY_BALL, 2, 1, 1, 1, 2, 1, 1, 1, 1);
  Vector<float> ev(3), evec(9);
  ASSERT_EQ(m.inertian_values(ev, evec, single), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The message appears once for 60 balls and the single one after them, because m keeps the
  // weights from one call to the next while the radii stay the same.
  EXPECT_EQ(out, "calculate weights for sphere integration...done\n");  // once
  const int p = 2 + 5 * (1 + 4 * 1);
  // Exact equality, since a single ball and the same ball within the run over all voxels must add
  // the same numbers in the same order.
  for (int q = 1; q <= 3; ++q) EXPECT_EQ(a[p][q], ev[q]);
  for (int q = 1; q <= 9; ++q) EXPECT_EQ(av[p][q], evec[q]);
}

}  // namespace

namespace {

// The tensor as ten separate integrations form it.
void TensorByIntegrations(DataCube& c, Volume& domain, float T[9], float fp[3]) {
  // Starts without an integrant; the loop sets one before each execute.
  Integration in(&c, nullptr);
  MassIntegrant m;
  Focal_point_x f1;
  Focal_point_y f2;
  Focal_point_z f3;
  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor13 t13;
  Inertian_tensor22 t22;
  Inertian_tensor23 t23;
  Inertian_tensor33 t33;
  // The order matters below: the mass first, then three first moments from index 1 and six second
  // moments from index 4, in the order of the upper triangle.
  Integrant* parts[10] = {&m, &f1, &f2, &f3, &t11, &t12, &t13, &t22, &t23, &t33};
  float s[10];
  for (int k = 0; k < 10; ++k) {
    in.SetIntegrant(parts[k]);
    in.execute(s[k], domain);
  }
  for (int a = 0; a < 3; ++a) fp[a] = s[0] != 0 ? s[a + 1] / s[0] : s[a + 1];
  const int row[6] = {0, 0, 0, 1, 1, 2}, col[6] = {0, 1, 2, 1, 2, 2};
  for (int p = 0; p < 6; ++p) {
    // Shifts the second moment from the origin to the focal point. Two voxels of value 1 at x = 1
    // and x = 3 have mass 2, focal point 2 and raw moment 10; 10 - 2*2*2 = 2 is the sum of the
    // squared distances 1 and 1.
    const float v = s[4 + p] - s[0] * fp[row[p]] * fp[col[p]];
    T[row[p] * 3 + col[p]] = v;
    T[col[p] * 3 + row[p]] = v;
  }
}

TEST(Moments, TensorEqualsItsSeparateIntegrations) {
  DataCube c;
  MakeCube(c, 9, 8, 7, 21);
  Moments m(&c);
  struct Case { const char* name; GeometryType g; int x, y, z, sx, sy, sz; };
  const Case kCases[] = {
      {"box inside", GEOMETRY_BOX, 2, 1, 1, 4, 5, 3},
      {"box over a corner", GEOMETRY_BOX, -2, 5, -1, 4, 6, 3},
      {"ball inside", GEOMETRY_BALL, 4, 4, 3, 2, 3, 2},
      {"ball at a face", GEOMETRY_BALL, 0, 7, 6, 3, 2, 2},
  };
  testing::internal::CaptureStdout();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Volume d(k.g, k.x, k.y, k.z, k.sx, k.sy, k.sz, 1, 1, 1);
    Vector<float> T(9);
    ASSERT_EQ(m.inertian_tensor(T, d), 0);
    float R[9], fp[3];
    TensorByIntegrations(c, d, R, fp);
    // Compared without tolerance: the tensor formed by the class has to round like ten separate
    // sums over the same voxels.
    for (int q = 0; q < 9; ++q) EXPECT_EQ(T[q + 1], R[q]) << q;
    // inertian_tensor also leaves the focal point in the object, where it can be read until a
    // later call replaces it.
    for (int a = 0; a < 3; ++a) EXPECT_EQ(m.focalPoint[a + 1], fp[a]);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace

namespace {

TEST(MomentsFft, RealTransformAndItsInverse) {
  DataCube c;
  MakeCube(c, 2, 2, 2, 1);
  Moments m(&c);
  const int n1 = 4, n2 = 2, n3 = 8;
  float*** d = m.f3tensor(1, n1, 1, n2, 1, n3);
  // The half spectrum of real data has n3/2 + 1 entries along the last axis, one more than d can
  // hold in place. The extra plane at k3 = n3/2 goes to speq, as a pair of real and imaginary part
  // for each k2.
  float** speq = m.matrix(1, n1, 1, 2 * n2);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> orig;
  for (int i = 1; i <= n1; ++i)
    for (int j = 1; j <= n2; ++j)
      for (int k = 1; k <= n3; ++k) orig.push_back(d[i][j][k] = u(gen));
  // Transforms in place, which is why the input was copied to orig first. Afterwards entries 2*k3
  // + 1 and 2*k3 + 2 hold the real and imaginary part.
  m.rlft3(d, speq, n1, n2, n3, 1);
  // Entry (k1, k2, k3) against the sum of x exp(2 pi i k.n / N).
  auto Dft = [&](int k1, int k2, int k3, double& re, double& im) {
    re = im = 0;
    int p = 0;
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j)
        for (int k = 0; k < n3; ++k, ++p) {
          const double a = 2 * M_PI * (double(k1 * i) / n1 + double(k2 * j) / n2 + double(k3 * k) / n3);
          re += orig[p] * std::cos(a);
          im += orig[p] * std::sin(a);
        }
  };
  for (int k1 = 0; k1 < n1; ++k1)
    for (int k2 = 0; k2 < n2; ++k2) {
      for (int k3 = 0; k3 < n3 / 2; ++k3) {
        double re, im;
        Dft(k1, k2, k3, re, im);
        EXPECT_NEAR(d[k1 + 1][k2 + 1][2 * k3 + 1], re, 1e-4);
        EXPECT_NEAR(d[k1 + 1][k2 + 1][2 * k3 + 2], im, 1e-4);
      }
      double re, im;
      Dft(k1, k2, n3 / 2, re, im);
      EXPECT_NEAR(speq[k1 + 1][2 * k2 + 1], re, 1e-4);
      EXPECT_NEAR(speq[k1 + 1][2 * k2 + 2], im, 1e-4);
    }
  // The inverse is not normalized: it returns the data times n1*n2*n3/2, here 4*2*8/2 = 32, and a
  // user of the pair has to divide by that.
  m.rlft3(d, speq, n1, n2, n3, -1);
  int p = 0;
  for (int i = 1; i <= n1; ++i)
    for (int j = 1; j <= n2; ++j)
      for (int k = 1; k <= n3; ++k, ++p) EXPECT_NEAR(d[i][j][k], orig[p] * n1 * n2 * n3 / 2, 1e-4);
  m.free_matrix(speq, 1, n1, 1, 2 * n2);
  m.free_f3tensor(d, 1, n1, 1, n2, 1, n3);
}

}  // namespace

namespace {

// The unrolled 3x3 eigen-system against tred2 and tqli on a dmatrix, bit
// for bit: random tensors, special ones and the non-converging one.
TEST(MomentsEigen, UnrolledThreeByThreeEqualsTheGeneralRoutines) {
  DataCube c;
  MakeCube(c, 2, 2, 2, 1);
  Moments m(&c);
  // Six numbers per tensor, the upper triangle by rows: 11, 12, 13, 22, 23, 33. The table idx
  // below spreads them over the full symmetric matrix.
  std::vector<std::vector<float> > tensors = {
      {0, 0, 0, 0, 0, 0},       {1, 0, 0, 2, 0, 3},  {2, 0, 0, 2, 0, 2},   {1, 1, 1, 1, 1, 1},
      {1, 0, 0, 1, 0, 5},       {0, 1, 0, 0, 0, 0},  {-3, 2, 1, 4, -1, 0}, {1e-30f, 0, 0, 1e30f, 0, 1},
      {1, NAN, 0, 2, 1, 3},  // tqli gives up
  };
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int k = 0; k < 2000; ++k) {
    std::vector<float> t(6);
    for (float& v : t) v = u(gen) * (k % 3 == 0 ? 1000.0f : 1.0f);
    if (k % 5 == 0) t[2] = 0;  // already tridiagonal
    tensors.push_back(t);
  }
  testing::internal::CaptureStdout();
  for (size_t k = 0; k < tensors.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<float>& t = tensors[k];
    double** a = m.dmatrix(1, 3, 1, 3);
    const int idx[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = t[idx[i][j]];
    double d[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
    m.tred2(a, 3, d, e);
    m.tqli(d, e, 3, a);
    float ev[3], evec[9];
    Moments::EigenSystem3(t.data(), ev, evec);
    for (int q = 0; q < 3; ++q) {
      // The general routines work in double and the unrolled one returns float, so the reference
      // is rounded to float before the exact comparison.
      const float want = static_cast<float>(d[q + 1]);
      // NaN is unequal to itself, so EXPECT_EQ would fail even for matching NaNs.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(ev[q]));
      } else {
        EXPECT_EQ(ev[q], want) << q;
      }
      for (int i = 0; i < 3; ++i) {
        // Eigenvector q is column q of a but a run of three entries in evec, so the indices change
        // places here.
        const float w = static_cast<float>(a[i + 1][q + 1]);
        if (!std::isnan(w)) {
          EXPECT_EQ(evec[3 * q + i], w) << q << " " << i;
        }
      }
    }
    m.free_dmatrix(a, 1, 3, 1, 3);
  }
  // In blocks the systems take turns; each must still end as it does alone.
  for (size_t k0 = 0; k0 < tensors.size(); k0 += Moments::kEigenBlock) {
    float t[Moments::kEigenBlock][6], ev[Moments::kEigenBlock][3], evec[Moments::kEigenBlock][9];
    // The last block holds whatever is left over, so a partly filled block is handled as well.
    const int count = static_cast<int>(
        std::min<size_t>(Moments::kEigenBlock, tensors.size() - k0));
    for (int q = 0; q < count; ++q)
      for (int i = 0; i < 6; ++i) t[q][i] = tensors[k0 + q][i];
    Moments::EigenSystem3Block(count, t, ev, evec);
    for (int q = 0; q < count; ++q) {
      SCOPED_TRACE(k0 + q);
      float one[3], oneVec[9];
      Moments::EigenSystem3(t[q], one, oneVec);
      auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(one[i], ev[q][i])) << i;
      for (int i = 0; i < 9; ++i) EXPECT_TRUE(same(oneVec[i], evec[q][i])) << i;
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  std::string want;
  // One tensor of the list fails to converge, and it is solved four times: by tqli, by
  // EigenSystem3, within its block, and by EigenSystem3 again for the block comparison.
  for (int k = 0; k < 4; ++k) want += "too may iterations in tqli!\n";
  EXPECT_EQ(out, want);
}

// The systems of a block computed side by side in vector lanes against the
// same systems one after the other, to the bit (signed zeros and NaNs
// included), in blocks of every fill: tensors that converge at once, late,
// never (the iteration limit), that underflow in a rotation, and lanes
// whose systems finish at different passes.
TEST(MomentsEigen, LanesGiveTheBitsOfTheSystemsOneAfterTheOther) {
  const float tiny = std::ldexp(1.0f, -140);  // subnormal
  std::vector<std::vector<float> > special = {
      {0, 0, 0, 0, 0, 0},
      {-0.0f, 0, -0.0f, 0, -0.0f, 0},
      {1, 0, 0, 2, 0, 3},
      {3, 0, 0, 2, 0, 1},
      {2, 0, 0, 2, 0, 2},
      {1, 1, 1, 1, 1, 1},
      {1, 0, 0, 1, 0, 5},
      {0, 1, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0},
      {0, 0, 0, 0, 1, 0},
      {-3, 2, 1, 4, -1, 0},
      {1e-30f, 0, 0, 1e30f, 0, 1},
      {1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f},
      {tiny, tiny, tiny, tiny, tiny, tiny},
      {tiny, 2 * tiny, 0, 3 * tiny, tiny, 0},
      {1, tiny, tiny, 1, tiny, 1},
      {1, NAN, 0, 2, 1, 3},
      {INFINITY, 1, 0, 1, 0, 1},
      {1, 0, INFINITY, 1, 0, 1},
      {3e38f, 3e38f, 0, 3e38f, 3e38f, 3e38f},
  };
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::vector<float> > tensors;
  for (int k = 0; k < 600; ++k) {
    std::vector<float> t(6);
    for (float& v : t) v = u(gen) * (k % 4 == 0 ? 1e6f : 1.0f);
    if (k % 7 == 0) t[2] = 0;
    if (k % 11 == 0) t[1] = t[4] = 0;  // diagonal but for one entry
    // Scatters the special tensors among the random ones, so that a system that stops at once or
    // not at all shares a block with ordinary ones and must not disturb them.
    if (k % 13 == 0) tensors.push_back(special[(k / 13) % special.size()]);
    tensors.push_back(t);
  }
  for (const std::vector<float>& t : special) tensors.push_back(t);
  testing::internal::CaptureStdout();
  for (int fill = 1; fill <= Moments::kEigenBlock; ++fill) {
    // Goes on in steps of the fill and leaves out a remainder that would not fill a block; with a
    // fill of 1 every tensor gets its turn.
    for (size_t k0 = 0; k0 + fill <= tensors.size(); k0 += fill) {
      float t[Moments::kEigenBlock][6];
      float ev[Moments::kEigenBlock][3], evec[Moments::kEigenBlock][9];
      float ev1[Moments::kEigenBlock][3], evec1[Moments::kEigenBlock][9];
      for (int q = 0; q < fill; ++q)
        for (int i = 0; i < 6; ++i) t[q][i] = tensors[k0 + q][i];
      Moments::EigenSystem3Block(fill, t, ev, evec);
      Moments::EigenSystem3BlockSteps(fill, t, ev1, evec1);
      for (int q = 0; q < fill; ++q) {
        SCOPED_TRACE(testing::Message() << "fill " << fill << ", tensor " << k0 + q);
        // memcmp instead of ==, which would take -0 and 0 as equal and two identical NaNs as
        // different.
        EXPECT_EQ(std::memcmp(ev[q], ev1[q], sizeof ev[q]), 0);
        EXPECT_EQ(std::memcmp(evec[q], evec1[q], sizeof evec[q]), 0);
      }
    }
  }
  // The text is dropped unchecked, as the tensors that fail to converge are solved again for each
  // fill.
  testing::internal::GetCapturedStdout();
}

// The packed results of the element moments are those of the vectors.
TEST(Moments, PackedElementResultsEqualTheVectorOnes) {
  DataCube c;
  MakeCube(c, 9, 7, 6, 13);
  Moments m(&c);
  const int n = 8 * 6 * 5;
  struct Case { const char* name; int sx, sy, sz; };
  const Case kCases[] = {{"own corners", 2, 2, 2}, {"mixed", 4, 2, 6}, {"wider than cube", 12, 8, 10}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Volume box(GEOMETRY_BOX, 0, 0, 0, k.sx, k.sy, k.sz, 1, 1, 1);
    std::vector<Vector<float> > ev(n), evec(n);
    for (int p = 0; p < n; ++p) {
      ev[p].Reset(3);
      evec[p].Reset(9);
    }
    // The packed overload writes to flat arrays counted from 0, three and nine floats per element,
    // where the other fills 1-based vectors.
    std::vector<float> pev(3 * n), pevec(9 * n);
    ASSERT_EQ(m.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), box), 0);
    ASSERT_EQ(m.elemwise_fast2_all_inertian_values(pev.data(), pevec.data(), box), 0);
    for (int p = 0; p < n; ++p) {
      for (int q = 0; q < 3; ++q) ASSERT_EQ(pev[3 * p + q], ev[p][q + 1]) << p;
      for (int q = 0; q < 9; ++q) ASSERT_EQ(pevec[9 * p + q], evec[p][q + 1]) << p;
    }
  }
  // A single odd axis is enough for a refusal, and the packed overload has to return the same code
  // as the one with vectors.
  Volume odd(GEOMETRY_BOX, 0, 0, 0, 3, 2, 2, 1, 1, 1);
  std::vector<float> pev(3 * n), pevec(9 * n);
  EXPECT_EQ(m.elemwise_fast2_all_inertian_values(pev.data(), pevec.data(), odd), 6003);
}

}  // namespace

namespace {

// The element moments as the sliding sums form them, one rounding per step:
// element (0, 0) in full, along row 0 a column out and a column in, then a
// row out and a row in; each plane sum goes to the element layers whose
// window holds the plane.
void SlidingElementMoments(const DataCube& c, int sx, int sy, int sz,
                           std::vector<float> field[10]) {
  const int nx = c.size[1], ny = c.size[2], nz = c.size[3];
  const int ex = nx - 1, ey = ny - 1, ez = nz - 1;
  // Value of voxel (x, y, z) for sum k: 0 is the mass, 1 to 3 are first moments and 4 to 9 second
  // moments. The product is taken as (v * p) * p; another grouping could round differently and
  // spoil the comparison of bits.
  auto g = [&](int k, int x, int y, int z) {
    const float v = c.data[x + nx * (y + ny * z)];
    const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    if (k == 0) return v;
    if (k < 4) return v * p[k - 1];
    const int i[6] = {0, 0, 0, 1, 1, 2}, j[6] = {0, 1, 2, 1, 2, 2};
    return (v * p[i[k - 4]]) * p[j[k - 4]];
  };
  const int rowLo = std::max(1 - sy / 2, 0), rowHi = std::min(sy / 2, ny - 1);
  for (int k = 0; k < 10; ++k) {
    field[k].assign(static_cast<size_t>(ex) * ey * ez, 0.0f);
    for (int z = 0; z < nz; ++z) {
      std::vector<float> S(static_cast<size_t>(ex) * ey);
      for (int y = 0; y < ey; ++y)
        for (int x = 0; x < ex; ++x) {
          // Columns of the window of element x, cut to the cube: with sx = 4, element 0 asks for
          // -1 to 2 and gets 0 to 2.
          const int colLo = std::max(x + 1 - sx / 2, 0), colHi = std::min(x + sx / 2, nx - 1);
          float s = 0.0f;
          if (x == 0 && y == 0) {
            for (int yy = rowLo; yy <= rowHi; ++yy)
              for (int xx = colLo; xx <= colHi; ++xx) s += g(k, xx, yy, z);
          } else if (y == 0) {
            // Derives the sum from the element to the left. With sx = 4, going from x = 2 to 3
            // moves the window from 1..4 to 2..5, so column 3 - 2 = 1 leaves and column 3 + 2 = 5
            // enters. Subtracting first and adding second fixes the rounding; columns outside the
            // cube are skipped.
            s = S[x - 1];
            if (x - sx / 2 >= 0)
              for (int yy = rowLo; yy <= rowHi; ++yy) s -= g(k, x - sx / 2, yy, z);
            if (x + sx / 2 <= nx - 1)
              for (int yy = rowLo; yy <= rowHi; ++yy) s += g(k, x + sx / 2, yy, z);
          } else {
            // Every later row starts from the element above it, even at x = 0, so rounding errors
            // are handed down along y and not along x.
            s = S[x + ex * (y - 1)];
            if (y - sy / 2 >= 0)
              for (int xx = colLo; xx <= colHi; ++xx) s -= g(k, xx, y - sy / 2, z);
            if (y + sy / 2 <= ny - 1)
              for (int xx = colLo; xx <= colHi; ++xx) s += g(k, xx, y + sy / 2, z);
          }
          S[x + ex * y] = s;
        }
      // Layer l needs the planes l + 1 - sz/2 to l + sz/2; solved for l, plane z serves the layers
      // z - sz/2 to z + sz/2 - 1. With sz = 2, plane 3 goes to layers 2 and 3.
      for (int l = std::max(z - sz / 2, 0); l <= std::min(z + sz / 2 - 1, nz - 2); ++l)
        for (size_t i = 0; i < S.size(); ++i) field[k][i + S.size() * l] += S[i];
    }
  }
  const size_t n = field[0].size();
  // Has to precede the step below, which needs focal points and not raw first moments. Elements
  // without mass keep their raw sums, which avoids a division by 0.
  for (int a = 1; a <= 3; ++a)
    for (size_t p = 0; p < n; ++p)
      if (field[0][p] != 0) field[a][p] /= field[0][p];
  // Makes the second moments central by taking off focal point times focal point times mass,
  // multiplied from left to right. The mass in field 0 is still the plain sum here.
  const int i[6] = {1, 1, 1, 2, 2, 3}, j[6] = {1, 2, 3, 2, 3, 3};
  for (int q = 0; q < 6; ++q)
    for (size_t p = 0; p < n; ++p)
      field[4 + q][p] = field[4 + q][p] - field[i[q]][p] * field[j[q]][p] * field[0][p];
}

// Unlike ==, this tells -0 from 0 and accepts a NaN that has the same bits.
bool SameFloatBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sliding sums are rounded in their own order, which differs from a full sum
// over each window: the element eigen-systems must carry exactly those bits.
TEST(Moments, ElementEigenSystemsCarryTheBitsOfTheSlidingSums) {
  struct Case { const char* name; int nx, ny, nz, sx, sy, sz; float gain; };
  const Case kCases[] = {
      {"own corners", 6, 5, 4, 2, 2, 2, 1.0f},
      {"mixed windows", 9, 8, 7, 2, 4, 6, 1.0f},
      {"window wider than a row", 12, 5, 6, 10, 4, 4, 200.0f},
      {"two voxels on an axis", 2, 7, 5, 4, 6, 2, 50.0f},
      {"long rows", 17, 4, 3, 8, 2, 2, 1000.0f},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    DataCube c;
    MakeCube(c, k.nx, k.ny, k.nz, 29);
    // Scaling the voxels brings sums of other magnitudes, and with them other roundings, into the
    // comparison.
    for (int i = 0; i < c.NrOfElements(); ++i) c.data[i] *= k.gain;
    Moments m(&c);
    Volume box(GEOMETRY_BOX, 0, 0, 0, k.sx, k.sy, k.sz, 1, 1, 1);
    const int n = (k.nx - 1) * (k.ny - 1) * (k.nz - 1);
    std::vector<float> ev(3 * n), evec(9 * n);
    ASSERT_EQ(m.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), box), 0);
    std::vector<float> field[10];
    SlidingElementMoments(c, k.sx, k.sy, k.sz, field);
    // Differences are counted and not reported one by one: each element contributes 12
    // comparisons, and one wrong rounding can spread to all elements that follow in the sliding
    // sums.
    int differing = 0;
    for (int p = 0; p < n; ++p) {
      const int i[6] = {0, 0, 0, 1, 1, 2}, j[6] = {0, 1, 2, 1, 2, 2};
      double** a = m.dmatrix(1, 3, 1, 3);
      // Sets both halves of the symmetric matrix from the six stored entries; on the diagonal the
      // two targets are the same.
      for (int q = 0; q < 6; ++q) a[i[q] + 1][j[q] + 1] = a[j[q] + 1][i[q] + 1] = field[4 + q][p];
      double d[4], e[4];
      m.tred2(a, 3, d, e);
      m.tqli(d, e, 3, a);
      for (int r = 1; r <= 3; ++r) {
        // The general solver runs in double on the float tensor, and its results are rounded to
        // float once at the end. The class must arrive at the same bits, for the eigenvalues here
        // and for the eigenvectors below.
        differing += !SameFloatBits(ev[3 * p + r - 1], static_cast<float>(d[r]));
        for (int s = 1; s <= 3; ++s)
          differing += !SameFloatBits(evec[9 * p + 3 * (r - 1) + s - 1], static_cast<float>(a[s][r]));
      }
      m.free_dmatrix(a, 1, 3, 1, 3);
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
