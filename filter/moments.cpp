/*
 * Integrates mass, first and second moments over a box or ball window, turns them into a focal
 * point and a central tensor, and solves that tensor for its eigen-system. The whole-cube variants
 * move the window from voxel to voxel and repeat this chain. In 3-D one combined walk replaces the
 * ten separate integrations where it can. These calls overwrite the integration object and the
 * focalPoint buffer, so one Moments object cannot serve two threads at once.
 */
#include "filter/moments.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "pipeline/error_codes.h"

Moments::Moments(DataCube* c) : cube(c), integration(c, nullptr), focalPoint(3) {}

int Moments::focal_point(Vector<float>& fp, Volume& domain, float& mass) {
  if (domain.dim != cube->dim) return 4004;
  if (domain.dim == 2) {
    if (fp.length != 2) return 6001;
    return focal_point2d(fp, domain, mass);
  }
  if (domain.dim == 3) {
    if (fp.length != 3) return 6001;
    return focal_point3d(fp, domain, mass);
  }
  return 4003;
}

int Moments::focal_point2d(Vector<float>& fp, Volume& domain, float& mass) {
  MassIntegrant m;
  Focal_point_x fx;
  Focal_point_y fy;
  integration.SetDatacube(cube);
  integration.SetIntegrant(&m);
  const int rc = integration.execute(mass, domain);
  // A refused mass integration prints its code and ends the process here, whereas focal_point3d
  // returns the code to its caller.
  if (rc != 0) {
    errorcodeCallback(std::cout, rc) << '\n';
    std::cout.flush();
    std::exit(1);
  }
  integration.SetIntegrant(&fx);
  integration.execute(fp[1], domain);
  integration.SetIntegrant(&fy);
  integration.execute(fp[2], domain);
  // With zero mass the raw first moments stay in fp undivided.
  if (mass != 0) {
    fp[1] /= mass;
    fp[2] /= mass;
  }
  return 0;
}

int Moments::focal_point3d(Vector<float>& fp, Volume& domain, float& mass) {
  MassIntegrant m;
  Focal_point_x fx;
  Focal_point_y fy;
  Focal_point_z fz;
  integration.SetDatacube(cube);
  integration.SetIntegrant(&m);
  const int rc = integration.execute(mass, domain);
  if (rc != 0) return rc;
  integration.SetIntegrant(&fx);
  integration.execute(fp[1], domain);
  integration.SetIntegrant(&fy);
  integration.execute(fp[2], domain);
  integration.SetIntegrant(&fz);
  integration.execute(fp[3], domain);
  if (mass != 0) {
    fp[1] /= mass;
    fp[2] /= mass;
    fp[3] /= mass;
  }
  return 0;
}

int Moments::inertian_tensor(Vector<float>& T, Volume& domain) {
  if (domain.dim != cube->dim) return 4004;
  if (domain.dim == 2) {
    if (T.length != 4) return 6001;
    return inertian_tensor2d(T, domain);
  }
  if (domain.dim == 3) {
    if (T.length != 9) return 6001;
    return inertian_tensor3d(T, domain);
  }
  return 4003;
}

int Moments::inertian_tensor2d(Vector<float>& T, Volume& domain) {
  T.SetZero();
  float m = 0;
  // Called directly because focalPoint has length 3, which focal_point would refuse with 6001 for
  // a 2-D domain. The call also points integration at the cube for the executes below.
  focal_point2d(focalPoint, domain, m);
  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor22 t22;
  float v = 0;
  integration.SetIntegrant(&t11);
  integration.execute(v, domain);
  // Shifts the raw moment to the focal point. Unit masses at x = 1 and x = 3 give m = 2, focal
  // point 2 and raw sum 10, so 10 - 2 * 2 * 2 leaves 2, one for each mass.
  T[1] = v - m * focalPoint[1] * focalPoint[1];
  integration.SetIntegrant(&t12);
  integration.execute(v, domain);
  T[2] = v - m * focalPoint[1] * focalPoint[2];
  integration.SetIntegrant(&t22);
  integration.execute(v, domain);
  T[4] = v - m * focalPoint[2] * focalPoint[2];
  T[3] = T[2];
  return 0;
}

// Returns false with sums untouched when the domain is not a 3-D box or ball, or the ball weights
// cannot be computed; the caller then falls back to separate integrations. A box starts at its
// lowest corner, while a ball's start is its centre and its sizes are radii.
bool Moments::SinglePassMoments(Volume& domain, float sums[10]) {
  if (domain.dim != 3 || cube->dim != 3) return false;
  const bool ball = domain.geometry == GEOMETRY_BALL;
  if (!ball && domain.geometry != GEOMETRY_BOX) return false;
  const int nx = cube->size[1], ny = cube->size[2], nz = cube->size[3];
  const int cx = domain.start[1], cy = domain.start[2], cz = domain.start[3];
  const int sx = domain.size[1], sy = domain.size[2], sz = domain.size[3];
  integration.SetDatacube(cube);
  if (ball) {
    if (sx < 1 || sy < 1 || sz < 1) return false;
    // The weights are recomputed only when the radii change, so a ball of fixed size moved over
    // the cube reuses them.
    if (integration.ballRadSet == 0 || integration.ballRadX != sx || integration.ballRadY != sy ||
        integration.ballRadZ != sz) {
      if (integration.computeBallWeights3d(domain) != 0) return false;
    }
  }
  // The voxel ranges and the order of the single integrations.
  const int x0 = std::max(ball ? cx - sx : cx, 0), x1 = std::min(ball ? cx + sx : cx + sx - 1, nx - 1);
  // Clipped to the cube, so voxels outside add nothing: a ball with centre 1 and radius 3 would
  // begin at -2 and begins at 0.
  const int y0 = std::max(ball ? cy - sy : cy, 0), y1 = std::min(ball ? cy + sy : cy + sy - 1, ny - 1);
  const int z0 = std::max(ball ? cz - sz : cz, 0), z1 = std::min(ball ? cz + sz : cz + sz - 1, nz - 1);
  const long nxy = static_cast<long>(nx) * ny;
  const long wx = 2L * sx + 1, wxy = wx * (2L * sy + 1);
  const float* w = ball ? integration.ballWeights.data : nullptr;
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0, s9 = 0;
  for (int z = z0; z <= z1; ++z) {
    const float fz = static_cast<float>(z);
    for (int y = y0; y <= y1; ++y) {
      const float fy = static_cast<float>(y);
      const float* v = cube->data + y * static_cast<long>(nx) + z * nxy;
      // The weight table covers the unclipped ball, so its index counts from the corner start -
      // size. With cx = 5 and sx = 2, wrow is -3 in the table's first row, and x = 3 to 7 reads
      // weights 0 to 4. Only the sum with x is an index.
      const long wrow = (y - (cy - sy)) * wx + (z - (cz - sz)) * wxy - (cx - sx);
      for (int x = x0; x <= x1; ++x) {
        const float fx = static_cast<float>(x);
        const float val = v[x];
        const float vx = val * fx, vy = val * fy, vz = val * fz;
        if (ball) {
          // Each sum as its integration forms it: integrand times weight.
          const float wt = w[wrow + x];
          s0 += val * wt;
          s1 += vx * wt;
          s2 += vy * wt;
          s3 += vz * wt;
          s4 += (vx * fx) * wt;
          s5 += (vx * fy) * wt;
          s6 += (vx * fz) * wt;
          s7 += (vy * fy) * wt;
          s8 += (vy * fz) * wt;
          s9 += (vz * fz) * wt;
        } else {
          s0 += val;
          s1 += vx;
          s2 += vy;
          s3 += vz;
          s4 += vx * fx;
          s5 += vx * fy;
          s6 += vx * fz;
          s7 += vy * fy;
          s8 += vy * fz;
          s9 += vz * fz;
        }
      }
    }
  }
  const float all[10] = {s0, s1, s2, s3, s4, s5, s6, s7, s8, s9};
  for (int k = 0; k < 10; ++k) sums[k] = all[k];
  return true;
}

int Moments::inertian_tensor3d(Vector<float>& T, Volume& domain) {
  T.SetZero();
  // The ten integrations share one walk over the window; every sum adds the
  // same terms in the same order as its own integration would.
  float sums[10];
  if (SinglePassMoments(domain, sums)) {
    const float m = sums[0];
    for (int a = 1; a <= 3; ++a) focalPoint[a] = sums[a];
    if (m != 0) {
      for (int a = 1; a <= 3; ++a) focalPoint[a] /= m;
    }
    const int row[6] = {1, 1, 1, 2, 2, 3};
    const int col[6] = {1, 2, 3, 2, 3, 3};
    for (int p = 0; p < 6; ++p) {
      const int i = row[p], j = col[p];
      // Sums 4 to 9 follow the row and col tables: p = 4 takes sums[8], the yz sum, with i = 2 and
      // j = 3, and fills T[6]. The entries below the diagonal are copied afterwards.
      T[(i - 1) * 3 + j] = sums[4 + p] - m * focalPoint[i] * focalPoint[j];
    }
    T[4] = T[2];
    T[7] = T[3];
    T[8] = T[6];
    return 0;
  }
  float m = 0;
  focal_point3d(focalPoint, domain, m);
  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor13 t13;
  Inertian_tensor22 t22;
  Inertian_tensor23 t23;
  Inertian_tensor33 t33;
  Integrant* const parts[6] = {&t11, &t12, &t13, &t22, &t23, &t33};
  const int row[6] = {1, 1, 1, 2, 2, 3};
  const int col[6] = {1, 2, 3, 2, 3, 3};
  for (int p = 0; p < 6; ++p) {
    float v = 0;
    integration.SetIntegrant(parts[p]);
    integration.execute(v, domain);
    const int i = row[p], j = col[p];
    T[(i - 1) * 3 + j] = v - m * focalPoint[i] * focalPoint[j];
  }
  T[4] = T[2];
  T[7] = T[3];
  T[8] = T[6];
  return 0;
}

// The arrays d and e are used from index 1, so n may be at most 3. tred2 reduces a to tridiagonal
// form and tqli leaves the eigenvectors in its columns. The copy lays each column out as a run:
// for n = 3, column 2 goes to evec[4] to evec[6].
void Moments::EigenSystem(double** a, int n, Vector<float>& ev, Vector<float>& evec) {
  double d[4] = {0, 0, 0, 0};
  double e[4] = {0, 0, 0, 0};
  tred2(a, n, d, e);
  tqli(d, e, n, a);
  for (int k = 1; k <= n; ++k) {
    ev[k] = static_cast<float>(d[k]);
    for (int i = 1; i <= n; ++i) evec[(k - 1) * n + i] = static_cast<float>(a[i][k]);
  }
}

int Moments::inertian_values(Vector<float>& ev, Vector<float>& evec, Volume& domain) {
  if (domain.dim != cube->dim) return 4004;
  const int n = domain.dim;
  if (n != 2 && n != 3) return 4003;
  if (ev.length != n || evec.length != n * n) return 6001;
  if (n == 2) {
    // evec first serves as scratch for the tensor, as it has the n * n entries needed; the
    // eigenvectors overwrite it once the tensor is copied to a.
    inertian_tensor2d(evec, domain);
  } else {
    inertian_tensor3d(evec, domain);
  }
  double** a = dmatrix(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = evec[(i - 1) * n + j];
  EigenSystem(a, n, ev, evec);
  free_dmatrix(a, 1, n, 1, n);
  return 0;
}

int Moments::all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain) {
  if (domain.dim != cube->dim) return 4004;
  if (domain.geometry == GEOMETRY_BOX) return all_cube_inertian_values(ev, evec, domain);
  if (domain.dim != 2 && domain.dim != 3) return 4003;
  // Every single integration would refuse these; say so once.
  if (domain.geometry != GEOMETRY_BALL) return 4001;
  for (int a = 1; a <= domain.dim; ++a)
    if (domain.size[a] < 1) return 4001;
  const int nx = cube->size[1], ny = cube->size[2];
  const int nz = domain.dim == 3 ? cube->size[3] : 1;
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        // Overwrites the caller's start, which stays on the last voxel afterwards.
        domain.start[1] = x;
        domain.start[2] = y;
        if (domain.dim == 3) domain.start[3] = z;
        const int point = x + nx * (y + ny * z);
        inertian_values(ev[point], evec[point], domain);
      }
    }
  }
  return 0;
}

int Moments::all_cube_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain) {
  if (domain.dim != cube->dim) return 4004;
  if (domain.dim != 2 && domain.dim != 3) return 4003;
  for (int a = 1; a <= domain.dim; ++a)
    if (domain.size[a] % 2 == 0) return 6002;
  const int nx = cube->size[1], ny = cube->size[2];
  const int nz = domain.dim == 3 ? cube->size[3] : 1;
  Vector<int> half(domain.dim);
  // Odd sizes have a middle voxel: size 5 gives half 2, so the window at x spans x - 2 to x + 2.
  // Near a border the start can be negative.
  for (int a = 1; a <= domain.dim; ++a) half[a] = domain.size[a] / 2;
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        domain.start[1] = x - half[1];
        domain.start[2] = y - half[2];
        if (domain.dim == 3) domain.start[3] = z - half[3];
        const int point = x + nx * (y + ny * z);
        inertian_values(ev[point], evec[point], domain);
      }
    }
  }
  return 0;
}

int Moments::pow_of_two(int n) {
  // Zero must leave before the loop, which would halve it for ever.
  if (n == 0) return 1;
  if (n < 2) return 0;
  while (n % 2 == 0) n /= 2;
  // Halving stops at the odd part: 8 ends at 1 and gives 1, 12 ends at 3 and gives 0.
  return n == 1 ? 1 : 0;
}
