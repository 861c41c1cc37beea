/*
 * Builds the matrix of anisotropic diffusion on a voxel grid with a finite-volume scheme of up to
 * 27 entries per row. The constructor tabulates the twelve inner faces of an element with their
 * shape-function gradients. discretize then gets the eigen-systems of the grey-value moments, and
 * Assemble turns them into directions and coefficients and adds the face fluxes to the rows.
 * kindOfMoments, set in discretize, tells Assemble whether there is one tensor per element or per
 * node. SetTimeDependent and SetDirichlet rework the finished rows and have to be called after
 * discretize, in that order.
 */
#include "filter/fv_3d27.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "filter/moments.h"

// Eigen-directions sorted by falling eigenvalue and their coefficients:
// v[k][c] is component c of direction k.
struct FV_3d27::Structure {
  float v[3][3];
  float d[3];
};

namespace {

// Corners are numbered in binary with x as the lowest bit: corner 5 is 101, so it lies at x = 1, y
// = 0, z = 1.
inline int Bit(int corner, int axis) { return (corner >> axis) & 1; }

// Index of the offset (dx, dy, dz) in a 3x3x3 stencil, x fastest.
inline int OffsetIndex(int dx, int dy, int dz) { return (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1); }

// Where each stencil column of a row stands; the same for every node whose
// neighbourhood of elements looks alike.
struct RowLayout {
  int count = 0;
  // Slots count from 1, so entry 0 is unused and 27 columns need 28 places.
  int offset[28];    // per slot: the stencil offset index
  int slotOf[27];    // per stencil offset: its slot, -1 when absent
};

// Representative of coordinate p on an axis of n nodes in a grid of at most
// 3 nodes per axis: first, inner or last node.
inline int Representative(int p, int n) {
  // With n = 100, node 0 maps to 0, nodes 1 to 98 map to 1 and node 99 maps to 2. With n = 2 there
  // is no inner node and the two map to 0 and 1.
  const int r = n < 3 ? n : 3;
  if (p == 0) return 0;
  if (p == n - 1) return r - 1;
  return 1;
}

}  // namespace

// Only the pointer is kept, so the matrix has to exist for as long as this object works on it.
FV_3d27::FV_3d27(SparseMatrix<float>* m, int ip_flag) : matrix(m) { fill_integration_points(ip_flag); }

// Flag 0 puts each integration point in the middle of its sub-face, at 0.25 or 0.75. Flag 1 moves
// it to the middle of the element edge that the sub-face crosses, at 0 or 1.
void FV_3d27::fill_integration_points(int ip_flag) {
  float c = 0.25f, b = 0.75f;
  if (ip_flag == 1) {
    c = 0.0f;
    b = 1.0f;
  } else if (ip_flag != 0) {
    // The points of flag 0 keep the matrix usable after the report.
    std::cout << "FV_3d27::Unknown kind of integration point flag specified!\n" << '\n';
  }
  struct Face {
    int corner, slot;
    float p[3];
    float n[3];
    int nb;
  };
  // Each of the twelve element edges is crossed by one face, listed once under one of its two
  // corners, with the normal pointing from that corner to nb. Corner 2 to corner 0 runs down the y
  // axis, hence (0, -1, 0).
  const Face table[12] = {
      {0, 0, {0.5f, c, c}, {1, 0, 0}, 1},  {0, 1, {c, c, 0.5f}, {0, 0, 1}, 4},
      {1, 0, {b, 0.5f, c}, {0, 1, 0}, 3},  {1, 1, {b, c, 0.5f}, {0, 0, 1}, 5},
      {2, 0, {c, 0.5f, c}, {0, -1, 0}, 0}, {2, 1, {c, b, 0.5f}, {0, 0, 1}, 6},
      {3, 0, {0.5f, b, c}, {-1, 0, 0}, 2}, {3, 1, {b, b, 0.5f}, {0, 0, 1}, 7},
      {4, 0, {0.5f, c, b}, {1, 0, 0}, 5},  {5, 0, {b, 0.5f, b}, {0, 1, 0}, 7},
      {6, 0, {c, 0.5f, b}, {0, -1, 0}, 4}, {7, 0, {0.5f, b, b}, {-1, 0, 0}, 6},
  };
  for (int i = 0; i < 8; ++i) {
    for (int f = 0; f < 2; ++f) {
      for (int a = 0; a < 3; ++a) {
        // A first coordinate of -1 marks an unused slot and ends the loop over a corner's faces
        // below. Corners 4 to 7 list one face only.
        ip[i][f][a] = -1.0f;
        normal[i][f][a] = 0.0f;
      }
      neighbour[i][f] = -1;
    }
  }
  for (const Face& face : table) {
    for (int a = 0; a < 3; ++a) {
      ip[face.corner][face.slot][a] = face.p[a];
      normal[face.corner][face.slot][a] = face.n[a];
    }
    neighbour[face.corner][face.slot] = face.nb;
  }
  // Per face: the one axis of its normal, and every shape-function gradient
  // at its point, computed once here.
  faces = 0;
  for (int i = 0; i < 8; ++i) {
    faceCount[i] = 0;
    touchCount[i] = 0;
  }
  for (int i = 0; i < 8; ++i) {
    for (int f = 0; f < 2 && ip[i][f][0] != -1.0f; ++f) {
      ++faceCount[i];
      const int q = faces++;
      faceCorner[q] = i;
      faceNeighbour[q] = neighbour[i][f];
      faceAxis[q] = 0;
      faceSign[q] = 0.0f;
      for (int a = 0; a < 3; ++a) {
        if (normal[i][f][a] != 0.0f) {
          faceAxis[q] = a;
          faceSign[q] = normal[i][f][a];
        }
      }
      const float* p = ip[i][f];
      for (int j = 0; j < 8; ++j) {
        float s[3], ds[3];
        for (int a = 0; a < 3; ++a) {
          // The trilinear shape function of corner j is a product of one linear factor per axis,
          // so each partial derivative swaps one factor for its slope of 1 or -1. At (0.5, 0, 0)
          // the x derivative is -1 for corner 0, 1 for corner 1 and 0 for the others.
          s[a] = Bit(j, a) ? p[a] : 1.0f - p[a];
          ds[a] = Bit(j, a) ? 1.0f : -1.0f;
        }
        grad[q][0][j] = ds[0] * s[1] * s[2];
        grad[q][1][j] = s[0] * ds[1] * s[2];
        grad[q][2][j] = s[0] * s[1] * ds[2];
      }
      touchFace[i][touchCount[i]] = q;
      touchSign[i][touchCount[i]++] = 1.0f;
      // What leaves corner i through the face enters nb, so the same flux counts there with the
      // opposite sign. Each corner thus ends up with three faces.
      const int nb = neighbour[i][f];
      touchFace[nb][touchCount[nb]] = q;
      touchSign[nb][touchCount[nb]++] = -1.0f;
    }
  }
}

// Maps a shape measure s to a coefficient that falls as s grows, with lambda as the scale. At s =
// lambda, type 0 gives 0.5, type 1 still gives 1 and type 2 gives 0.5 * 0.8 * 0.8 = 0.32. Type 2
// is cut to 0 beyond 2.236 lambda. An unknown type ends the program.
float FV_3d27::Diffusivity(float s) const {
  switch (dependence_type) {
    case 0:
      return 1.0f / (s * s / (lambda * lambda) + 1.0f);
    case 1:
      if (s <= lambda) return 1.0f;
      return static_cast<float>(
          1.0 - std::exp(-2.33667 / std::pow(static_cast<double>(s / lambda), 4.0)));
    case 2: {
      const float sigma = static_cast<float>(lambda * 2.236068);
      if (s > sigma) return 0.0f;
      const float q = s / sigma;
      const float w = 1.0f - q * q;
      return 0.5f * w * w;
    }
    default:
      std::cout << "Unknown nonlinear function specified!\n Abort" << '\n';
      std::cout.flush();
      std::exit(1);
  }
}

void FV_3d27::Coefficients(const float* ev, const float* evec, Structure& s) const {
  float mu[3];
  for (int k = 0; k < 3; ++k) {
    mu[k] = ev[k];
    for (int c = 0; c < 3; ++c) s.v[k][c] = evec[k * 3 + c];
  }
  // Three compare-and-swap steps sort three values, and each vector moves with its value. For 1,
  // 2, 3 the steps give 2, 1, 3, then 3, 1, 2, then 3, 2, 1.
  const int order[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& o : order) {
    if (mu[o[0]] < mu[o[1]]) {
      std::swap(mu[o[0]], mu[o[1]]);
      for (int c = 0; c < 3; ++c) std::swap(s.v[o[0]][c], s.v[o[1]][c]);
    }
  }
  // With fixed coefficients the eigenvalues matter only for the order of the directions.
  if (fixed_coeffs == 1) {
    s.d[0] = anicoeff1;
    s.d[1] = anicoeff2;
    s.d[2] = anicoeff3;
    return;
  }
  const float S = mu[0] + mu[1] + mu[2];
  float cl = 0.0f, cs = 1.0f;
  // cl measures how far the first eigenvalue stands out and cs how equal all three are. For 6, 3,
  // 1 the sum is 10 and both are 0.3, so the coefficients are 1, Diffusivity(0.3) and
  // Diffusivity(0.7). A sum near 0 is not divided by; the tensor then counts as a sphere with cl =
  // 0 and cs = 1.
  if (std::fabs(S) > 1e-6) {
    cl = (mu[0] - mu[1]) / S;
    cs = 3 * mu[2] / S;
  }
  s.d[0] = 1.0f;
  s.d[1] = Diffusivity(cl);
  s.d[2] = Diffusivity(1 - cs);
}

// Returns 0 on success, 1 for an unsuitable matrix, cube or lambda, 8002 for an unknown geometry,
// 8003 for a bad integration size, 1003 when memory runs out, or the code of the moment
// calculation. The matrix is emptied first, so a failed call does not leave the previous entries
// in place.
int FV_3d27::discretize(DataCube& cube) {
  SparseMatrix<float>& A = *matrix;
  A.Empty();
  if (geometry_type == GEOMETRY_BOX) {
    bool raised = false;
    // The raised size stays in the member, so a second call finds it even and does not warn again.
    for (int* s : {&integration_size_x, &integration_size_y, &integration_size_z}) {
      // The largest int cannot be raised; no cube is that wide, so it is
      // refused below as larger than the cube.
      if (*s % 2 != 0 && *s != INT_MAX) {
        *s += 1;
        raised = true;
      }
    }
    if (raised)
      std::cout << "Warning: You should use even integration sizes in all directions at CUBE "
                   "integration! Given values were adapted."
                << '\n';
  }
  if (A.ndims != 3 || cube.dim != 3 || cube.data == nullptr || A.dims[1] != cube.size[1] ||
      A.dims[2] != cube.size[2] || A.dims[3] != cube.size[3] || A.Width() < 27) {
    std::cout << "FV_3d27: the matrix needs one row of width 27 per voxel of a 3-D cube\n";
    return 1;
  }
  const int nx = A.dims[1], ny = A.dims[2], nz = A.dims[3];
  Volume domain(geometry_type, 3);
  domain.size[1] = integration_size_x;
  domain.size[2] = integration_size_y;
  domain.size[3] = integration_size_z;
  domain.spaceing.SetOne();
  Moments moments(&cube);

  std::cout << "calculate moments..." << '\n';
  const std::time_t start = std::time(nullptr);
  // The sizes are compared after the raising: a box size of 9 on a cube 9 voxels wide has become
  // 10 and is refused.
  if (nx < integration_size_x || ny < integration_size_y || nz < integration_size_z) return 8003;
  if (integration_size_x < 1 || integration_size_y < 1 || integration_size_z < 1) {
    std::cout << "FV_3d27: integration sizes must be at least 1, given " << integration_size_x
              << ", " << integration_size_y << ", " << integration_size_z << '\n';
    return 8003;
  }
  // Diffusivity divides by lambda, but only derived coefficients reach it, so fixed ones accept
  // any lambda.
  if (fixed_coeffs != 1 && !(lambda != 0.0f && std::isfinite(lambda))) {
    std::cout << "FV_3d27: lambda must be a number other than 0 when the coefficients are derived, "
                 "given "
              << lambda << '\n';
    return 1;
  }
  if (geometry_type != GEOMETRY_BOX && geometry_type != GEOMETRY_BALL) return 8002;

  // A box yields one tensor per element, a ball one per node: 99 * 99 * 99 against 100 * 100 * 100
  // for a cube of 100. The cast comes first so that the product is formed in long.
  const long count = geometry_type == GEOMETRY_BOX
                         ? static_cast<long>(nx - 1) * (ny - 1) * (nz - 1)
                         : static_cast<long>(nx) * ny * nz;
  // Packed results: 3 eigenvalues and 9 eigenvector entries per point.
  std::vector<float> ev, evec;
  int rc;
  try {
    ev.resize(static_cast<size_t>(count) * 3);
    evec.resize(static_cast<size_t>(count) * 9);
    if (geometry_type == GEOMETRY_BOX) {
      kindOfMoments = 0;
      rc = moments.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), domain);
    } else {
      kindOfMoments = 1;
      std::vector<Vector<float> > nodeEv(static_cast<size_t>(count)), nodeEvec(nodeEv.size());
      for (long p = 0; p < count; ++p) {
        nodeEv[p].Reset(3);
        nodeEvec[p].Reset(9);
      }
      rc = moments.all_inertian_values(nodeEv.data(), nodeEvec.data(), domain);
      for (long p = 0; p < count; ++p) {
        // The node vectors count from 1, the packed arrays from 0.
        for (int k = 0; k < 3; ++k) ev[3 * p + k] = nodeEv[p][k + 1];
        for (int k = 0; k < 9; ++k) evec[9 * p + k] = nodeEvec[p][k + 1];
      }
    }
  } catch (const std::bad_alloc&) {
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
  if (rc != 0) return rc;
  std::cout << "...moments calculated" << '\n';
  std::cout << "calculation of moments took " << std::time(nullptr) - start << " seconds" << '\n';

  try {
    return Assemble(ev.data(), evec.data(), nx, ny, nz);
  } catch (const std::bad_alloc&) {
    A.Empty();
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
}

// T[q] is the tensor used at face q, rv[a] the values of the row of corner a, and cs[a * 8 + j]
// the slot of corner j's column in that row. flux is handed back filled; variant 1 relies on this,
// as it leaves the corners with three faces to its caller.
template <int kVariant>
__attribute__((always_inline)) inline void FV_3d27::ElementFluxesBody(const Structure* const* T,
                                                                      float* const* rv,
                                                                      const int* cs,
                                                                      float (*flux)[8]) const {
  // The fluxes of every face for every shape function; the compiler
  // runs the shape functions side by side.
  for (int q = 0; q < faces; ++q) {
    const Structure& S = *T[q];
    const int axis = faceAxis[q];
    const float sign = faceSign[q];
    const float* g0 = grad[q][0];
    const float* g1 = grad[q][1];
    const float* g2 = grad[q][2];
    for (int j = 0; j < 8; ++j) {
      // The diffusion tensor is the sum of d[k] v[k] v[k]', so each gradient is projected on a
      // direction, weighted and projected back. Only the component along the face's axis is
      // needed, since the normal has no other.
      const float t0 = S.d[0] * (S.v[0][0] * g0[j] + S.v[0][1] * g1[j] + S.v[0][2] * g2[j]);
      const float t1 = S.d[1] * (S.v[1][0] * g0[j] + S.v[1][1] * g1[j] + S.v[1][2] * g2[j]);
      const float t2 = S.d[2] * (S.v[2][0] * g0[j] + S.v[2][1] * g1[j] + S.v[2][2] * g2[j]);
      const float F = t0 * S.v[0][axis] + t1 * S.v[1][axis] + t2 * S.v[2][axis];
      // F . n with n = +-e_axis, over a quarter of the element face.
      flux[q][j] = (sign * F) * 0.25f;
    }
  }
  // Each entry takes this element's fluxes one after the other in
  // walk order, as separate additions would.
  for (int a = 0; a < 8; ++a) {
    float* row = rv[a];
    const int* slot = cs + a * 8;
    const int nt = touchCount[a];
    if (kVariant == 1 && nt == 3) continue;  // the caller's
    if (nt == 3) {
      // Every corner of the face table has three edges.
      const float* f0 = flux[touchFace[a][0]];
      const float* f1 = flux[touchFace[a][1]];
      const float* f2 = flux[touchFace[a][2]];
      const float s0 = touchSign[a][0], s1 = touchSign[a][1], s2 = touchSign[a][2];
      for (int j = 0; j < 8; ++j) {
        float v = row[slot[j]];
        v += s0 * f0[j];
        v += s1 * f1[j];
        v += s2 * f2[j];
        row[slot[j]] = v;
      }
      continue;
    }
    for (int j = 0; j < 8; ++j) {
      float v = row[slot[j]];
      for (int t = 0; t < nt; ++t) v += touchSign[a][t] * flux[touchFace[a][t]][j];
      row[slot[j]] = v;
    }
  }
}

void FV_3d27::ElementFluxes(const Structure* const* T, float* const* rows, const int* slots) const {
  float flux[16][8];
  ElementFluxesBody<0>(T, rows, slots, flux);
}

// Needs AVX2, so Assemble calls it only after asking the processor.
void FV_3d27::ElementFluxesWide(const Structure* const* T, float* const* rows,
                                const int* slots) const {
  float flux[16][8];
  ElementFluxesBody<1>(T, rows, slots, flux);
  // The corners with three faces, eight entries side by side: each entry
  // takes v + s0 f0, then + s1 f1, then + s2 f2, as one by one.
  for (int a = 0; a < 8; ++a) {
    if (touchCount[a] != 3) continue;
    float* row = rows[a];
    const __m256i slot = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + a * 8));
    // The slots are positions in floats, hence the scale of 4 bytes. The eight corners have eight
    // different columns, so no entry is read twice and no update is lost when writing back.
    __m256 v = _mm256_i32gather_ps(row, slot, 4);
    for (int t = 0; t < 3; ++t) {
      const __m256 f = _mm256_loadu_ps(flux[touchFace[a][t]]);
      // Multiplication and addition stay separate, since a fused step would round once instead of
      // twice and could differ from ElementFluxes in the last bits.
      v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(touchSign[a][t]), f));
    }
    alignas(32) float out[8];
    _mm256_store_ps(out, v);
    const int* sl = slots + a * 8;
    for (int j = 0; j < 8; ++j) row[sl[j]] = out[j];
  }
}

// Works in four stages: learn the order of the columns on a tiny grid, write the columns of all
// rows, add the fluxes element by element, and scale the boundary rows. Rows of the real matrix
// are first touched after the layouts have been checked.
int FV_3d27::Assemble(const float* ev, const float* evec, int nx, int ny, int nz) {
  SparseMatrix<float>& A = *matrix;
  // Order of the entries in each kind of row: replay the element walk with
  // the matrix's own Add on a grid of at most 3 nodes per axis.
  const int r[3] = {nx < 3 ? nx : 3, ny < 3 ? ny : 3, nz < 3 ? nz : 3};
  Array<int> small(3);
  for (int a = 0; a < 3; ++a) small[a + 1] = r[a];
  SparseMatrix<float> replay(small);
  const int rxy = r[0] * r[1];
  for (int z = 0; z + 1 < r[2]; ++z) {
    for (int y = 0; y + 1 < r[1]; ++y) {
      for (int x = 0; x + 1 < r[0]; ++x) {
        int sn[8];
        for (int k = 0; k < 8; ++k)
          sn[k] = (x + Bit(k, 0)) + r[0] * (y + Bit(k, 1)) + rxy * (z + Bit(k, 2)) + 1;
        for (int q = 0; q < faces; ++q)
          for (int j = 0; j < 8; ++j) {
            // The values added here are never read; only the columns and the order in which they
            // appear matter.
            replay.Add(sn[faceCorner[q]], sn[j], 1.0f);
            replay.Add(sn[faceNeighbour[q]], sn[j], -1.0f);
          }
      }
    }
  }
  std::vector<RowLayout> layouts(static_cast<size_t>(replay.total));
  for (int s = 1; s <= replay.total; ++s) {
    RowLayout& L = layouts[s - 1];
    const Line<float>& row = replay[s];
    for (int o = 0; o < 27; ++o) L.slotOf[o] = -1;
    L.count = row.count;
    // Turns the row number back into coordinates; the column is treated the same way. On a 3x3x3
    // grid row 14 is the centre (1, 1, 1), and column 27, so c = 26, is (2, 2, 2), which gives the
    // offset (1, 1, 1) and index 26.
    const int sx = (s - 1) % r[0], sy = ((s - 1) / r[0]) % r[1], sz = (s - 1) / rxy;
    for (int k = 1; k <= row.count; ++k) {
      const int c = row.columns[k] - 1;
      const int o = OffsetIndex(c % r[0] - sx, (c / r[0]) % r[1] - sy, c / rxy - sz);
      if (L.slotOf[o] != -1) {
        std::cout << "FV_3d27: stencil column written twice\n";
        return 1;
      }
      L.slotOf[o] = k;
      L.offset[k] = o;
    }
  }

  // Rows get their columns up front; the fluxes then go straight to their
  // slots, each entry summed in the order of the element walk.
  const long nxy = static_cast<long>(nx) * ny;
  long delta[27];
  // Distance in node numbers for each stencil offset: index 13 is the node itself with 0, index 26
  // is 1 + nx + nxy.
  for (int o = 0; o < 27; ++o) delta[o] = (o % 3 - 1) + nx * ((o / 3) % 3 - 1) + nxy * (o / 9 - 1);
  std::vector<int> rep[3];
  const int n[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) {
    rep[a].resize(static_cast<size_t>(n[a]));
    for (int p = 0; p < n[a]; ++p) rep[a][p] = Representative(p, n[a]);
  }
  auto layoutOf = [&](int x, int y, int z) -> const RowLayout& {
    return layouts[rep[0][x] + r[0] * (rep[1][y] + r[1] * rep[2][z])];
  };
  int largest = 0;
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        const int P = static_cast<int>(x + nx * y + nxy * z + 1);
        const RowLayout& L = layoutOf(x, y, z);
        Line<float>& row = A[P];
        row.count = L.count;
        row.cursor = 0;  // as in a fresh matrix; the storage may be a step's before
        for (int k = 1; k <= L.count; ++k) {
          const int c = static_cast<int>(P + delta[L.offset[k]]);
          row.columns[k] = c;
          // The fluxes are added to what stands here, so the values must start from 0.
          row.values[k] = 0.0f;
          if (c > largest) largest = c;
        }
      }
    }
  }

  std::vector<Structure> perNode;
  if (kindOfMoments == 1) {
    perNode.resize(static_cast<size_t>(nxy * nz));
    // A node belongs to up to eight elements, so its tensor is prepared once and not per element.
    for (long p = 0; p < nxy * nz; ++p) Coefficients(ev + 3 * p, evec + 9 * p, perNode[p]);
  }

  // Slots of corner j's column in corner a's row, per kind of element.
  int slots[64][64];
  bool known[64] = {};
  static const bool wide = __builtin_cpu_supports("avx2");
  Structure element;
  for (int z = 0; z + 1 < nz; ++z) {
    for (int y = 0; y + 1 < ny; ++y) {
      for (int x = 0; x + 1 < nx; ++x) {
        const int e = static_cast<int>(x + (nx - 1) * (y + static_cast<long>(ny - 1) * z));
        const int p0 = static_cast<int>(x + nx * y + nxy * z + 1);
        for (int k = 0; k < 8; ++k)
          nodes[k] = static_cast<int>(p0 + Bit(k, 0) + nx * Bit(k, 1) + nxy * Bit(k, 2));
        // Two bits per axis tell whether the element is the first and whether it is the last,
        // which fixes the layouts of its eight rows. With nx = 10, x = 0 gives 1, x = 8 gives 2
        // and those between give 0; with nx = 2 the only element gives 3. Three axes make 64
        // kinds.
        const int kind = ((x == 0) | ((x + 2 == nx) << 1)) +
                         4 * (((y == 0) | ((y + 2 == ny) << 1)) +
                              4 * ((z == 0) | ((z + 2 == nz) << 1)));
        int* cs = slots[kind];
        if (!known[kind]) {
          for (int a = 0; a < 8; ++a) {
            const RowLayout& L = layoutOf(x + Bit(a, 0), y + Bit(a, 1), z + Bit(a, 2));
            for (int j = 0; j < 8; ++j)
              cs[a * 8 + j] = L.slotOf[OffsetIndex(Bit(j, 0) - Bit(a, 0), Bit(j, 1) - Bit(a, 1),
                                                   Bit(j, 2) - Bit(a, 2))];
          }
          known[kind] = true;
        }
        float* rv[8];
        for (int a = 0; a < 8; ++a) rv[a] = A[nodes[a]].values.data;
        if (kindOfMoments == 0) Coefficients(ev + 3L * e, evec + 9L * e, element);
        const Structure* T[16];
        // With node tensors a face uses the one of the corner it is listed under, for both rows it
        // touches. What one control volume loses, the other gains exactly.
        for (int q = 0; q < faces; ++q)
          T[q] = kindOfMoments == 0 ? &element : &perNode[nodes[faceCorner[q]] - 1];
        if (wide) {
          ElementFluxesWide(T, rv, cs);
        } else {
          ElementFluxes(T, rv, cs);
        }
      }
    }
  }

  // Boundary control volumes are halves, quarters and eighths.
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        // Dividing by a volume of 1/2, 1/4 or 1/8 means multiplying by 2, 4 or 8, one factor of 2
        // for each side of the cube the node lies on.
        float factor = 1.0f;
        if (z == 0) factor *= 2.0f;
        if (z == nz - 1) factor *= 2.0f;
        if (x == 0) factor *= 2.0f;
        if (x == nx - 1) factor *= 2.0f;
        if (y == 0) factor *= 2.0f;
        if (y == ny - 1) factor *= 2.0f;
        if (factor == 1.0f) continue;
        Line<float>& row = A[static_cast<int>(x + nx * y + nxy * z + 1)];
        for (int k = 1; k <= row.count; ++k) row.values[k] *= factor;
      }
    }
  }
  // The columns were written directly and not through Add, so their largest number is recorded
  // here; the solvers compare it with the length of their vectors.
  A.largestColumn = largest;
  return 0;
}

// Turns the flux matrix A into I - tau A, the matrix of an implicit time step. The scaling has to
// come before the 1 is added. A diagonal of -6 with tau = 2 becomes 12 and then 13. A second call
// would scale the identity as well.
int FV_3d27::SetTimeDependent(float tau) {
  SparseMatrix<float>& A = *matrix;
  int rc = 0;
  for (int i = 1; i <= A.total; ++i) {
    Line<float>& row = A[i];
    for (int k = 1; k <= row.count; ++k) row.values[k] *= -tau;
    // A row that cannot take its diagonal sets the result to 1, and the remaining rows are still
    // processed.
    if (row.Add(i, 1.0f) != 0) rc = 1;
  }
  // The added diagonal counts as written, also in a matrix without fluxes.
  if (A.total > A.largestColumn) A.largestColumn = A.total;
  return rc;
}

// Replaces the equation of every node on the surface of the cube by x = value. It belongs after
// SetTimeDependent, which would otherwise scale the 1 on the diagonal by -tau and add another 1.
int FV_3d27::SetDirichlet(float value, MultiVector<float>& rhs) {
  SparseMatrix<float>& A = *matrix;
  if (A.ndims != 3 || rhs.total < A.total) {
    std::cout << "FV_3d27::SetDirichlet: right-hand side does not fit the matrix\n";
    return 1;
  }
  const int nx = A.dims[1], ny = A.dims[2], nz = A.dims[3];
  int rc = 0;
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        // Inner nodes are skipped; their rows keep the entries that refer to boundary nodes.
        if (x != 0 && y != 0 && z != 0 && x != nx - 1 && y != ny - 1 && z != nz - 1) continue;
        const int P = x + nx * y + nx * ny * z + 1;
        Line<float>& row = A[P];
        // The row keeps its columns and its count; only the values are cleared.
        for (int k = 1; k <= row.count; ++k) row.values[k] *= 0.0f;
        if (row.Add(P, 1.0f) != 0) rc = 1;
        rhs[P] = value;
      }
    }
  }
  return rc;
}
