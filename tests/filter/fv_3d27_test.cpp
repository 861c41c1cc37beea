/*
 * Checks the matrix that FV_3d27 assembles for anisotropic diffusion on a voxel grid, against a
 * plainly written assembly, stencils known in closed form and expected return codes. A test builds
 * a cube, a matrix of the same axes and an FV_3d27 bound to that matrix, sets parameters and then
 * discretizes; SetTimeDependent and SetDirichlet come afterwards because they rewrite the
 * assembled rows. Reference takes face points, normals and neighbours from the object under test,
 * so it checks the assembly but not that table. Matrix rows and Array entries count from 1, voxel
 * coordinates and local nodes from 0.
 */
#include "filter/fv_3d27.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/moments.h"
#include "tests/support/cubes.h"

namespace {

// ASSERT_EQ leaves just this helper, which must return void for it; after a failed sizing the test
// is marked as failed but its body still goes on.
void MakeCube(DataCube& c, int nx, int ny, int nz, unsigned seed) {
  ASSERT_EQ(SizeCube(c, nx, ny, nz), 0);
  FillUniform(c, seed);
}

Array<int> Dims(const DataCube& c) {
  Array<int> d(3);
  for (int a = 1; a <= 3; ++a) d[a] = c.size[a];
  return d;
}

// One parameter set. The single size serves all three axes, as an edge length for a box and as a
// radius for a ball. The values a1 to a3 matter while fixed is 1; otherwise the coefficients are
// derived from the eigenvalues through type and lambda.
struct Settings {
  const char* name;
  int ip_flag;
  BOOL fixed;
  float a1, a2, a3;
  DependenceType type;
  float lambda;
  int size;
  GeometryType geometry;
};

// The ip_flag of the settings is not applied here: it is a constructor argument, since the
// integration points are already placed once the object exists.
void Configure(FV_3d27& fv, const Settings& s) {
  fv.SetFixedCoefficients(s.fixed);
  fv.SetAniCoefficients(s.a1, s.a2, s.a3);
  fv.SetDependenceType(s.type);
  fv.SetLambda(s.lambda);
  fv.SetIntegrationSizeX(s.size);
  fv.SetIntegrationSizeY(s.size);
  fv.SetIntegrationSizeZ(s.size);
  fv.SetGeometryType(s.geometry);
}

// Swallows the progress text of discretize. GoogleTest allows one stdout capture at a time, so
// this must not be called while a capture is open; the test that checks the text calls
// fv.discretize itself.
int Discretize(FV_3d27& fv, DataCube& c) {
  testing::internal::CaptureStdout();
  const int rc = fv.discretize(c);
  testing::internal::GetCapturedStdout();
  return rc;
}

// The assembly written the plain way: every flux through the matrix's Add,
// coefficients and sort repeated per shape function.
void Reference(const FV_3d27& fv, DataCube& c, SparseMatrix<float>& A) {
  const int nx = c.size[1], ny = c.size[2], nz = c.size[3];
  Volume domain(fv.geometry_type, 3);
  domain.size[1] = fv.integration_size_x;
  domain.size[2] = fv.integration_size_y;
  domain.size[3] = fv.integration_size_z;
  Moments m(&c);
  // A box gives one tensor per element, a ball one per voxel: for a 6x5x4 cube that is 5*4*3 = 60
  // against 120. The index p in the flux loop has to follow the same choice.
  const int n = fv.geometry_type == GEOMETRY_BOX ? (nx - 1) * (ny - 1) * (nz - 1) : nx * ny * nz;
  std::vector<Vector<float> > ev(n), evec(n);
  for (int p = 0; p < n; ++p) {
    ev[p].Reset(3);
    evec[p].Reset(9);
  }
  testing::internal::CaptureStdout();
  if (fv.geometry_type == GEOMETRY_BOX) {
    ASSERT_EQ(m.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), domain), 0);
  } else {
    ASSERT_EQ(m.all_inertian_values(ev.data(), evec.data(), domain), 0);
  }
  testing::internal::GetCapturedStdout();
  A.Reset(Dims(c));
  // Diffusivity for the derived coefficients. Type 0 gives 0.5 at s = l; type 1 stays 1 up to l
  // and has dropped to about 0.14 at s = 2l; type 2 starts at 0.5 and reaches 0 at sigma, about
  // 2.236 l. Entries are compared exactly later on, so the mix of float and double steps is part
  // of the result.
  auto phi = [&](float s) -> float {
    const float l = fv.lambda;
    if (fv.dependence_type == 0) return 1.0f / (s * s / (l * l) + 1.0f);
    if (fv.dependence_type == 1)
      return s <= l ? 1.0f
                    : static_cast<float>(1.0 - std::exp(-2.33667 / std::pow(double(s / l), 4.0)));
    const float sigma = static_cast<float>(l * 2.236068);
    if (s > sigma) return 0.0f;
    const float q = 1.0f - (s / sigma) * (s / sigma);
    return 0.5f * q * q;
  };
  for (int z = 0; z < nz - 1; ++z)
    for (int y = 0; y < ny - 1; ++y)
      for (int x = 0; x < nx - 1; ++x) {
        const int e = x + (nx - 1) * (y + (ny - 1) * z);
        // Bits 0, 1 and 2 of k are the steps in x, y and z, and the node number is 1-based. In a
        // 6x5x4 cube, node 7 of element (0, 0, 0) is 1 + 6 + 30 + 1 = 38.
        int nodes[8];
        for (int k = 0; k < 8; ++k)
          nodes[k] = (x + (k & 1)) + nx * (y + ((k >> 1) & 1)) + nx * ny * (z + (k >> 2)) + 1;
        for (int i = 0; i < 8; ++i) {
          // With a box all eight nodes of the element share its tensor; with a ball each flux uses
          // the tensor of the node it leaves from, shifted to the 0-based index of ev and evec.
          const int p = fv.geometry_type == GEOMETRY_BOX ? e : nodes[i] - 1;
          // A node has one or two faces; -1 as the first coordinate marks the second slot as
          // unused and ends the loop before its neighbour index of -1 could be used.
          for (int f = 0; f < 2 && fv.ip[i][f][0] != -1.0f; ++f)
            for (int j = 0; j < 8; ++j) {
              // Gradient of the trilinear shape function of node j at the face point q, in unit
              // element coordinates. For j = 0 at (0.5, 0.25, 0.25) the x part is -1 * 0.75 * 0.75
              // = -0.5625.
              const float* q = fv.ip[i][f];
              float g[3];
              const float X = (j & 1) ? q[0] : 1 - q[0], Y = ((j >> 1) & 1) ? q[1] : 1 - q[1],
                          Z = (j >> 2) ? q[2] : 1 - q[2];
              const float dX = (j & 1) ? 1.f : -1.f, dY = ((j >> 1) & 1) ? 1.f : -1.f,
                          dZ = (j >> 2) ? 1.f : -1.f;
              g[0] = dX * Y * Z;
              g[1] = X * dY * Z;
              g[2] = X * Y * dZ;
              float mu[3], v[3][3];
              for (int k = 0; k < 3; ++k) {
                mu[k] = ev[p][k + 1];
                for (int a = 0; a < 3; ++a) v[k][a] = evec[p][3 * k + a + 1];
              }
              // Three compare-and-swap steps sort the eigenvalues in falling order and carry the
              // eigenvectors along: (1, 3, 2) becomes (3, 1, 2) and then (3, 2, 1). Equal values
              // keep their places, because the comparison is strict.
              const int sw[3][2] = {{0, 1}, {0, 2}, {1, 2}};
              for (auto& s : sw)
                if (mu[s[0]] < mu[s[1]]) {
                  std::swap(mu[s[0]], mu[s[1]]);
                  for (int a = 0; a < 3; ++a) std::swap(v[s[0]][a], v[s[1]][a]);
                }
              float d[3] = {fv.anicoeff1, fv.anicoeff2, fv.anicoeff3};
              // Derived coefficients: the first direction keeps 1, the others depend on how the
              // eigenvalues spread. For (4, 1, 1) the sum is 6, cl = 3/6 = 0.5 and cs = 3/6 = 0.5,
              // so both others are phi(0.5). A sum near 0 would make the quotients meaningless, so
              // cl = 0 and cs = 1 stand and both become phi(0).
              if (fv.fixed_coeffs != 1) {
                const float S = mu[0] + mu[1] + mu[2];
                float cl = 0, cs = 1;
                if (std::fabs(S) > 1e-6) {
                  cl = (mu[0] - mu[1]) / S;
                  cs = 3 * mu[2] / S;
                }
                d[0] = 1;
                d[1] = phi(cl);
                d[2] = phi(1 - cs);
              }
              float t[3], F[3];
              // Applies the tensor without forming it: g is projected on each eigenvector, scaled
              // by that direction's coefficient and put together again from the eigenvectors.
              for (int k = 0; k < 3; ++k) t[k] = d[k] * (v[k][0] * g[0] + v[k][1] * g[1] + v[k][2] * g[2]);
              for (int a = 0; a < 3; ++a) F[a] = t[0] * v[0][a] + t[1] * v[1][a] + t[2] * v[2][a];
              const float* nrm = fv.normal[i][f];
              const float flux = (F[0] * nrm[0] + F[1] * nrm[1] + F[2] * nrm[2]) * 0.25f;
              // What leaves one node enters its neighbour, so each flux is booked twice with
              // opposite signs. Float sums depend on their order; reordering the loops around
              // these calls can change the last bits and break the exact comparison.
              A.Add(nodes[i], nodes[j], flux);
              A.Add(nodes[fv.neighbour[i][f]], nodes[j], -flux);
            }
        }
      }
  // Pairs of axis and side, 0 for the low face and -1 for the high one. A row is doubled once for
  // each face its node lies on, so rows on edges grow by 4 and those at corners by 8. Doubling is
  // exact in binary floats, so the order of the planes leaves the bits alone.
  const int planes[6][2] = {{2, 0}, {2, -1}, {0, 0}, {0, -1}, {1, 0}, {1, -1}};
  for (auto& pl : planes) {
    const int at = pl[1] == 0 ? 0 : c.size[pl[0] + 1] - 1;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const int co[3] = {x, y, z};
          if (co[pl[0]] != at) continue;
          Line<float>& row = A[x + nx * y + nx * ny * z + 1];
          for (int k = 1; k <= row.count; ++k) row.values[k] *= 2;
        }
  }
}

const Settings kSetups[] = {
    {"fixed defaults, flag 0", 0, 1, 1, 1, 0, 0, 0.1f, 2, GEOMETRY_BOX},
    {"fixed isotropic, flag 1", 1, 1, 1, 1, 1, 0, 0.1f, 2, GEOMETRY_BOX},
    {"Perona-Malik", 0, 0, 1, 1, 0, 0, 0.1f, 4, GEOMETRY_BOX},
    {"Weickert, flag 1", 1, 0, 1, 1, 0, 1, 0.05f, 2, GEOMETRY_BOX},
    {"Tukey", 0, 0, 1, 1, 0, 2, 0.3f, 4, GEOMETRY_BOX},
    {"balls per node", 0, 0, 1, 1, 0, 0, 0.1f, 1, GEOMETRY_BALL},
};

TEST(FV_3d27, AssemblyEqualsThePlainAssemblyEntryForEntry) {
  // Axes of 2 and 3 voxels have rows and elements of every kind at once;
  // the second pass fills a matrix that holds the last step's I - tau*A.
  struct Size { int nx, ny, nz; };
  const Size kSizes[] = {{6, 5, 4}, {2, 3, 4}, {3, 2, 2}, {7, 3, 5}};
  for (const Size& z : kSizes) {
    DataCube c;
    MakeCube(c, z.nx, z.ny, z.nz, 11);
    for (const Settings& s : kSetups) {
      // Boxes larger than the cube are refused with 8003, so they are left out here. The setups
      // with boxes of size 4 therefore run on the 6x5x4 cube alone, while the ball of radius 1
      // runs on all four.
      if (s.geometry == GEOMETRY_BOX && (z.nx < s.size || z.ny < s.size || z.nz < s.size)) continue;
      SCOPED_TRACE(testing::Message() << s.name << ", " << z.nx << "x" << z.ny << "x" << z.nz);
      SparseMatrix<float> A(Dims(c)), R;
      for (int pass = 0; pass < 2; ++pass) {
        FV_3d27 fv(&A, s.ip_flag);
        Configure(fv, s);
        ASSERT_EQ(Discretize(fv, c), 0);
        if (pass == 0) {
          fv.SetTimeDependent(2.0f);
          continue;
        }
        Reference(fv, c, R);
      }
      EXPECT_EQ(A.largestColumn, R.largestColumn);
      for (int i = 1; i <= A.total; ++i) {
        // The counts are asserted first, so that the loop below cannot read past the shorter of
        // the two rows.
        ASSERT_EQ(A[i].count, R[i].count) << "row " << i;
        for (int k = 1; k <= A[i].count; ++k) {
          ASSERT_EQ(A[i].columns[k], R[i].columns[k]) << "row " << i << " position " << k;
          ASSERT_EQ(A[i].values[k], R[i].values[k]) << "row " << i << " position " << k;
        }
      }
    }
  }
}

// A constant image causes no flux, so a row of A sums to 0 and a row of I - tau*A to 1. The
// allowed error grows with the sum of the absolute entries, which bounds the rounding; that sum is
// taken before SetTimeDependent overwrites the rows.
TEST(FV_3d27, RowsSumToZeroAndThoseOfTheStepMatrixToOne) {
  DataCube c;
  MakeCube(c, 7, 6, 5, 12);
  for (const Settings& s : kSetups) {
    SCOPED_TRACE(s.name);
    SparseMatrix<float> A(Dims(c));
    FV_3d27 fv(&A, s.ip_flag);
    Configure(fv, s);
    ASSERT_EQ(Discretize(fv, c), 0);
    std::vector<double> scale(A.total + 1);
    for (int i = 1; i <= A.total; ++i) {
      const Line<float>& row = A[i];
      ASSERT_EQ(row.columns[1], i) << "diagonal first";
      double sum = 0;
      for (int k = 1; k <= row.count; ++k) {
        ASSERT_TRUE(std::isfinite(row.values[k]));
        sum += row.values[k];
        scale[i] += std::fabs(row.values[k]);
      }
      EXPECT_NEAR(sum, 0.0, 1e-6 * (scale[i] + 1)) << "row " << i;
    }
    const float tau = 2.0f;
    ASSERT_EQ(fv.SetTimeDependent(tau), 0);
    for (int i = 1; i <= A.total; ++i) {
      const Line<float>& row = A[i];
      ASSERT_EQ(row.columns[1], i);
      double sum = 0;
      for (int k = 1; k <= row.count; ++k) sum += row.values[k];
      EXPECT_NEAR(sum, 1.0, 1e-6 * (tau * scale[i] + 1)) << "row " << i;
    }
  }
}

// D = I with the face points on the element faces: the 7-point Laplacian,
// boundary rows scaled as halves, quarters and eighths of a control volume.
// A blank image has the unit axes as exact eigenvectors, so D is exactly I.
TEST(FV_3d27, IdentityTensorGivesTheSevenPointStencil) {
  DataCube c;
  MakeCube(c, 5, 4, 3, 13);
  c.SetAll(0);
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 1);
  fv.SetAniCoefficients(1, 1, 1);
  ASSERT_EQ(Discretize(fv, c), 0);
  const int nx = 5, ny = 4, nz = 3;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        SCOPED_TRACE(testing::Message() << "node " << x << "," << y << "," << z);
        const int P = x + nx * y + nx * ny * z + 1;
        const int co[3] = {x, y, z}, n[3] = {nx, ny, nz};
        const Line<float>& row = A[P];
        for (int k = 1; k <= row.count; ++k) {
          // Turns the column number back into an offset. In this 5x4x3 grid, row 27 is node (1, 1,
          // 1); column 28 gives q = 27, which is node (2, 1, 1), hence the offset (1, 0, 0).
          const int q = row.columns[k] - 1;
          const int d[3] = {q % nx - x, (q / nx) % ny - y, q / (nx * ny) - z};
          const int moved = (d[0] != 0) + (d[1] != 0) + (d[2] != 0);
          float expect = 0;
          if (moved == 0) {
            // The diagonal is -6 on the boundary too: a corner has three neighbours that weigh 2
            // each instead of six that weigh 1.
            expect = -6;
          } else if (moved == 1) {
            // Neighbour along axis a: 1, or 2 where the mirror node is missing.
            const int a = d[0] != 0 ? 0 : (d[1] != 0 ? 1 : 2);
            // Looks at the node on the other side of the row's node. For x = 0 and the neighbour
            // at +1 it would be at -1, outside the grid, so the one neighbour carries the weight
            // of both.
            const bool mirror = co[a] - d[a] < 0 || co[a] - d[a] > n[a] - 1;
            expect = mirror ? 2 : 1;
          }
          EXPECT_EQ(row.values[k], expect) << "offset " << d[0] << "," << d[1] << "," << d[2];
        }
      }
  // Interior rows hold all 27 columns, corners 8.
  EXPECT_EQ(A[2 + nx * 1 + nx * ny * 1 + 1].count, 27);
  EXPECT_EQ(A[1].count, 8);
}

// A ramp along z weighs the upper voxels of every window more, so z has the
// smallest second moment: the third eigen-direction, which the default
// coefficients (1, 1, 0) shut.
TEST(FV_3d27, DefaultCoefficientsShutTheThirdEigenDirection) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 20);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) c(x, y, z) = 1.0f + z;
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 1);
  ASSERT_EQ(Discretize(fv, c), 0);
  const int P = 1 + 4 * 1 + 16 * 1 + 1;  // node (1, 1, 1)
  const Line<float>& row = A[P];
  for (int k = 1; k <= row.count; ++k) {
    // Distances 1, 4 and 16 are the neighbours along x, y and z in a 4x4x4 cube. With z shut, the
    // five-point stencil of the plane remains: -4, four times 1, and 0 at distance 16. Diagonal
    // neighbours are not checked.
    const int d = std::abs(row.columns[k] - P);
    const float expect = d == 0 ? -4.0f : (d == 1 || d == 4) ? 1.0f : 0.0f;
    if (d == 0 || d == 1 || d == 4 || d == 16) {
      EXPECT_NEAR(row.values[k], expect, 1e-4f) << "offset " << row.columns[k] - P;
    }
  }
}

// Without mass all eigenvalues are 0, so the derived coefficients fall back to 1, phi(0) and
// phi(0). That is 1, 1, 1 for types 0 and 1, and 1, 0.5, 0.5 for type 2, and the matrix must equal
// the one built from these as fixed values.
TEST(FV_3d27, AllZeroImageGivesCoefficientsOfZeroAnisotropy) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 14);
  c.SetAll(0);
  struct Case { const char* name; DependenceType type; float a1, a2, a3; };
  const Case kCases[] = {
      {"Perona-Malik", 0, 1, 1, 1}, {"Weickert", 1, 1, 1, 1}, {"Tukey", 2, 1, 0.5f, 0.5f}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    SparseMatrix<float> derived(Dims(c)), fixed(Dims(c));
    FV_3d27 d(&derived, 0), f(&fixed, 0);
    d.SetFixedCoefficients(0);
    d.SetDependenceType(k.type);
    f.SetAniCoefficients(k.a1, k.a2, k.a3);
    ASSERT_EQ(Discretize(d, c), 0);
    ASSERT_EQ(Discretize(f, c), 0);
    for (int i = 1; i <= derived.total; ++i)
      for (int q = 1; q <= derived[i].count; ++q)
        ASSERT_EQ(derived[i].values[q], fixed[i].values[q]);
  }
}

TEST(FV_3d27, OddBoxSizesAreRaisedOnceWithAWarning) {
  DataCube c;
  MakeCube(c, 8, 8, 8, 15);
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 0);
  fv.SetIntegrationSizeX(3);
  fv.SetIntegrationSizeY(4);
  fv.SetIntegrationSizeZ(5);
  testing::internal::CaptureStdout();
  ASSERT_EQ(fv.discretize(c), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with start position 0 can match at the beginning and nowhere else, so this demands that
  // the warning comes first and is followed at once by the progress text.
  EXPECT_EQ(out.rfind("Warning: You should use even integration sizes in all directions at CUBE "
                      "integration! Given values were adapted.\ncalculate moments...\n",
                      0),
            0u);
  EXPECT_NE(out.find("...moments calculated\ncalculation of moments took "), std::string::npos);
  // The raised sizes are written back to the object: 3 becomes 4, 4 stays and 5 becomes 6.
  EXPECT_EQ(fv.integration_size_x, 4);
  EXPECT_EQ(fv.integration_size_y, 4);
  EXPECT_EQ(fv.integration_size_z, 6);
}

// Sizes at the ends of an int are windows larger than any cube; the odd
// largest one cannot be raised to an even size.
TEST(FV_3d27, SizesAtTheEndsOfAnIntAreLargerThanTheCube) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 16);
  struct Case { const char* name; int x, y, z; };
  const Case kCases[] = {
      {"largest int in x", INT_MAX, 2, 2},
      {"largest int in z", 2, 2, INT_MAX},
      {"largest int on every axis", INT_MAX, INT_MAX, INT_MAX},
      {"smallest int", INT_MIN, 2, 2},
      {"one above the smallest int", INT_MIN + 1, 2, 2},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    SparseMatrix<float> A(Dims(c));
    FV_3d27 fv(&A, 0);
    fv.SetIntegrationSizeX(k.x);
    fv.SetIntegrationSizeY(k.y);
    fv.SetIntegrationSizeZ(k.z);
    EXPECT_EQ(Discretize(fv, c), 8003);
    // INT_MAX is odd, but adding 1 would overflow, so it has to stay. INT_MIN + 1 is odd with a
    // remainder of -1, which is why the test is for a remainder other than 0 rather than for 1; it
    // is raised to INT_MIN + 2.
    EXPECT_EQ(fv.integration_size_x, k.x % 2 != 0 && k.x != INT_MAX ? k.x + 1 : k.x);
    EXPECT_EQ(fv.integration_size_z, k.z);
    EXPECT_EQ(A[1].count, 0);
  }
}

TEST(FV_3d27, RefusedSettingsLeaveAnEmptyMatrix) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 16);
  struct Case { const char* name; int size; GeometryType g; BOOL fixed; float lambda; int code; };
  const Case kCases[] = {
      {"window larger than the cube", 10, GEOMETRY_BOX, 1, 0.1f, 8003},
      {"window of size 0", 0, GEOMETRY_BOX, 1, 0.1f, 8003},
      {"negative window", -2, GEOMETRY_BOX, 1, 0.1f, 8003},
      {"ball of radius 0", 0, GEOMETRY_BALL, 1, 0.1f, 8003},
      {"unknown geometry", 2, static_cast<GeometryType>(3), 1, 0.1f, 8002},
      {"lambda 0 with derived coefficients", 2, GEOMETRY_BOX, 0, 0.0f, 1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    SparseMatrix<float> A(Dims(c));
    // Puts an entry in before the refused call: the count of 0 below then shows that the matrix
    // was emptied and not merely left as it was.
    A.Add(1, 1, 5.0f);
    FV_3d27 fv(&A, 0);
    fv.SetIntegrationSizeX(k.size);
    fv.SetIntegrationSizeY(k.size);
    fv.SetIntegrationSizeZ(k.size);
    fv.SetGeometryType(k.g);
    fv.SetFixedCoefficients(k.fixed);
    fv.SetLambda(k.lambda);
    EXPECT_EQ(Discretize(fv, c), k.code);
    EXPECT_EQ(A[1].count, 0);
    EXPECT_EQ(A.largestColumn, 0);
  }
  // Lambda 0 with fixed coefficients is never used.
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 0);
  fv.SetLambda(0);
  EXPECT_EQ(Discretize(fv, c), 0);
}

// The first matrix has 4*4*5 = 80 rows for 64 voxels; the second has the right rows but is sized
// for 9 columns, too few for the 27 of an interior row.
TEST(FV_3d27, MatrixThatDoesNotFitTheCubeIsRefused) {
  DataCube c;
  MakeCube(c, 4, 4, 4, 17);
  Array<int> wrong(3);
  wrong[1] = 4;
  wrong[2] = 4;
  wrong[3] = 5;
  SparseMatrix<float> big(wrong), narrow;
  narrow.Reset(Dims(c), 9);
  FV_3d27 a(&big, 0), b(&narrow, 0);
  EXPECT_NE(Discretize(a, c), 0);
  EXPECT_NE(Discretize(b, c), 0);
}

// The message comes from the constructor, so the capture opens before it. No cube is needed, and
// an empty matrix will do, because the points are placed without any assembly.
TEST(FV_3d27, UnknownFlagIsReportedAndPlacedAsFlagZero) {
  SparseMatrix<float> A;
  testing::internal::CaptureStdout();
  FV_3d27 bad(&A, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FV_3d27::Unknown kind of integration point flag specified!\n\n");
  FV_3d27 zero(&A, 0);
  for (int i = 0; i < 8; ++i)
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(bad.neighbour[i][f], zero.neighbour[i][f]);
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(bad.ip[i][f][a], zero.ip[i][f][a]);
        EXPECT_EQ(bad.normal[i][f][a], zero.normal[i][f][a]);
      }
    }
  // Fixed values for the table itself; without them, two objects that are wrong in the same way
  // would still agree.
  EXPECT_EQ(zero.ip[0][0][1], 0.25f);
  EXPECT_EQ(zero.ip[4][1][0], -1.0f);
  EXPECT_EQ(zero.neighbour[7][1], -1);
}

TEST(FV_3d27, UnknownDiffusivityEndsTheProgram) {
  DataCube c;
  MakeCube(c, 3, 3, 3, 18);
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 0);
  fv.SetFixedCoefficients(0);
  fv.SetDependenceType(7);
  // The statement runs in a child process, so its exit(1) does not end the test program. The empty
  // pattern accepts whatever is written to stderr.
  EXPECT_EXIT(fv.discretize(c), testing::ExitedWithCode(1), "");
}

TEST(FV_3d27, DirichletRowsAreIdentityRows) {
  DataCube c;
  MakeCube(c, 4, 3, 3, 19);
  SparseMatrix<float> A(Dims(c));
  FV_3d27 fv(&A, 0);
  ASSERT_EQ(Discretize(fv, c), 0);
  MultiVector<float> rhs(Dims(c));
  rhs.SetOne();
  ASSERT_EQ(fv.SetDirichlet(0.5f, rhs), 0);
  for (int i = 1; i <= A.total; ++i) {
    // Recovers the coordinates from the 1-based row. In a 4x3x3 cube just two nodes, x = 1 and x =
    // 2 at y = z = 1, are interior and keep their right-hand side of 1; the other 34 take the
    // boundary value.
    const int x = (i - 1) % 4, y = ((i - 1) / 4) % 3, z = (i - 1) / 12;
    if (x > 0 && x < 3 && y == 1 && z == 1) {
      EXPECT_EQ(rhs[i], 1.0f);
      continue;
    }
    EXPECT_EQ(rhs[i], 0.5f);
    // The diagonal is the first entry of a row, so an identity row is a 1 followed by zeros.
    EXPECT_EQ(A[i].values[1], 1.0f);
    for (int k = 2; k <= A[i].count; ++k) EXPECT_EQ(A[i].values[k], 0.0f);
  }
  MultiVector<float> small(3);
  EXPECT_NE(fv.SetDirichlet(0.5f, small), 0);
}

}  // namespace
