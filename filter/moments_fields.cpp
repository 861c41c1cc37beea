// Whole-cube moments: window sums over every voxel or element of the cube.
#include "filter/moments.h"

#include <iostream>
#include <new>
#include <vector>

namespace {

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// Integrand k at voxel (x, y, z) with value v, rounded as the integrand
// objects round it: mass, x, y, z, xx, xy, xz, yy, yz, zz.
inline float MomentIntegrand(int k, float v, float x, float y, float z) {
  switch (k) {
    case 0: return v;
    case 1: return v * x;
    case 2: return v * y;
    case 3: return v * z;
    case 4: return (v * x) * x;
    case 5: return (v * x) * y;
    case 6: return (v * x) * z;
    case 7: return (v * y) * y;
    case 8: return (v * y) * z;
    default: return (v * z) * z;
  }
}

// Window of output point p along one axis: voxels p + off .. p + off + len - 1.
struct Window {
  int off;
  int len;
  int n;  // voxels on the axis
  int Lo(int p) const { return Max(p + off, 0); }
  // Lo and Hi clip the window to the axis; one that misses the axis altogether gives Lo > Hi, so
  // loops over it do not run.
  int Hi(int p) const { return Min(p + off + len - 1, n - 1); }
};

// Row y of the window sums from row y-1: per element, the voxels of the
// leaving row are subtracted and those of the entering row added, each in
// ascending x. Elements whose window lies inside the plane run side by side.
__attribute__((always_inline)) inline void SlideRow(const float* prev, float* row, int ex,
                                                    const float* f, int nx, int ny, int off,
                                                    int len, int leave, int enter) {
  for (int x = 0; x < ex; ++x) row[x] = prev[x];
  // Elements inner0 to inner1 have their whole window inside the row. With nx = 10, ex = 9, off =
  // -1 and len = 4 these are 1 to 7, while 0 and 8 take the clipped loop.
  const int inner0 = Max(-off, 0), inner1 = Min(ex - 1, nx - off - len);
  for (int pass = 0; pass < 2; ++pass) {
    const int r = pass == 0 ? leave : enter;
    // A row outside the plane was never in the sum, so there is nothing to remove or add.
    if (r < 0 || r > ny - 1) continue;
    const float* line = f + static_cast<size_t>(nx) * r;
    const float sign = pass == 0 ? -1.0f : 1.0f;
    for (int x = 0; x < ex; ++x) {
      if (x >= inner0 && x <= inner1) continue;
      float s = row[x];
      for (int xx = Max(x + off, 0); xx <= Min(x + off + len - 1, nx - 1); ++xx) {
        if (pass == 0) {
          s -= line[xx];
        } else {
          s += line[xx];
        }
      }
      row[x] = s;
    }
    // With t outside and x inside, each element still gets its voxels in ascending order, so the
    // rounding matches the clipped loop. The inner loops carry nothing from one x to the next,
    // which lets them vectorise.
    for (int t = 0; t < len; ++t) {
      const int shift = off + t;
      if (sign < 0) {
        for (int x = inner0; x <= inner1; ++x) row[x] -= line[x + shift];
      } else {
        for (int x = inner0; x <= inner1; ++x) row[x] += line[x + shift];
      }
    }
  }
}

// Integrand k of every voxel of a plane, the choice of k made once.
template <int K>
__attribute__((always_inline)) inline void IntegrandsOf(const float* v, int nx, int ny, float z,
                                                        float* f) {
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      f[x + static_cast<size_t>(nx) * y] = MomentIntegrand(
          K, v[x + static_cast<size_t>(nx) * y], static_cast<float>(x), static_cast<float>(y), z);
}

__attribute__((always_inline)) inline void Integrands(int k, const float* v, int nx, int ny,
                                                      float z, float* f) {
  switch (k) {
    case 0: return IntegrandsOf<0>(v, nx, ny, z, f);
    case 1: return IntegrandsOf<1>(v, nx, ny, z, f);
    case 2: return IntegrandsOf<2>(v, nx, ny, z, f);
    case 3: return IntegrandsOf<3>(v, nx, ny, z, f);
    case 4: return IntegrandsOf<4>(v, nx, ny, z, f);
    case 5: return IntegrandsOf<5>(v, nx, ny, z, f);
    case 6: return IntegrandsOf<6>(v, nx, ny, z, f);
    case 7: return IntegrandsOf<7>(v, nx, ny, z, f);
    case 8: return IntegrandsOf<8>(v, nx, ny, z, f);
    default: return IntegrandsOf<9>(v, nx, ny, z, f);
  }
}

}  // namespace

bool Moments::Fits(Vector<float>* ev, Vector<float>* evec, int n, int dim) {
  for (int p = 0; p < n; ++p)
    if (ev[p].length != dim || evec[p].length != dim * dim) return false;
  return true;
}

// The sums vectorise; with AVX2 they run eight wide, to the same bits.
__attribute__((target_clones("avx2", "default"))) int Moments::PlaneSums(MomentCube& mc,
                                                                         Volume& domain,
                                                                         bool elementwise,
                                                                         bool sliding) {
  // For each moment, one plane at a time is turned into integrands in f and window sums in S, and
  // S is then added to each layer whose window holds that plane. The x-y sums are thus formed once
  // per plane, not once per layer. The fields are added to, so mc must come in zeroed, as
  // MallocMomentCube leaves it.
  const int nx = cube->size[1], ny = cube->size[2], nz = cube->size[3];
  const int ex = mc.size[1], ey = mc.size[2], ez = mc.size[3];
  const int sx = domain.size[1], sy = domain.size[2], sz = domain.size[3];
  // Elements centre their even windows on x + 0.5, voxels their odd ones on x.
  const Window wx{elementwise ? 1 - sx / 2 : -(sx / 2), sx, nx};
  // A size of 4 gives elements the offset -1, so element 3 covers voxels 2 to 5 around 3.5; a size
  // of 3 gives voxels the same offset, and voxel 3 covers 2 to 4.
  const Window wy{elementwise ? 1 - sy / 2 : -(sy / 2), sy, ny};
  const Window wz{elementwise ? 1 - sz / 2 : -(sz / 2), sz, nz};
  // Counts as success with the fields left at zero, for instance when an axis has one voxel and
  // hence no elements.
  if (sx < 1 || sy < 1 || sz < 1 || ex < 1 || ey < 1 || ez < 1) return 0;  // empty windows

  std::vector<float> f, S;
  try {
    f.resize(static_cast<size_t>(nx) * ny);
    S.resize(static_cast<size_t>(ex) * ey);
  } catch (const std::bad_alloc&) {
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
  const size_t plane = static_cast<size_t>(nx) * ny;
  for (int k = 0; k < 10; ++k) {
    float* field = mc.Field(k);
    for (int z = 0; z < nz; ++z) {
      const float* v = cube->data + plane * z;
      Integrands(k, v, nx, ny, static_cast<float>(z), f.data());
      auto F = [&](int x, int y) { return f[x + static_cast<size_t>(nx) * y]; };
      for (int y = 0; y < ey; ++y) {
        // Rows after the first are derived from the row before. That takes 2 * sx voxels per point
        // instead of up to sx * sy, but the rounding can differ from that of a full sum.
        if (sliding && y > 0) {
          SlideRow(&S[static_cast<size_t>(ex) * (y - 1)], &S[static_cast<size_t>(ex) * y], ex,
                   f.data(), nx, ny, wx.off, wx.len, y - 1 + wy.off, y + wy.off + wy.len - 1);
          continue;
        }
        for (int x = 0; x < ex; ++x) {
          float s = 0.0f;
          // Sliding needs one full sum to start from; it is taken anew in each plane, so rounding
          // error does not carry over to the next.
          if (!sliding || (x == 0 && y == 0)) {
            for (int yy = wy.Lo(y); yy <= wy.Hi(y); ++yy)
              for (int xx = wx.Lo(x); xx <= wx.Hi(x); ++xx) s += F(xx, yy);
          } else if (y == 0) {
            s = S[x - 1];
            // With off = -1 and len = 4, the step to x = 2 drops column 0 and takes in column 4,
            // moving the window from 0..3 to 1..4. Columns outside the plane are skipped.
            const int leave = x - 1 + wx.off, enter = x + wx.off + wx.len - 1;
            if (leave >= 0 && leave <= nx - 1)
              for (int yy = wy.Lo(0); yy <= wy.Hi(0); ++yy) s -= F(leave, yy);
            if (enter >= 0 && enter <= nx - 1)
              for (int yy = wy.Lo(0); yy <= wy.Hi(0); ++yy) s += F(enter, yy);
          } else {
            s = S[x + static_cast<size_t>(ex) * (y - 1)];
            const int leave = y - 1 + wy.off, enter = y + wy.off + wy.len - 1;
            if (leave >= 0 && leave <= ny - 1)
              for (int xx = wx.Lo(x); xx <= wx.Hi(x); ++xx) s -= F(xx, leave);
            if (enter >= 0 && enter <= ny - 1)
              for (int xx = wx.Lo(x); xx <= wx.Hi(x); ++xx) s += F(xx, enter);
          }
          S[x + static_cast<size_t>(ex) * y] = s;
        }
      }
      // Plane z lies in the windows of layers z - off - len + 1 .. z - off.
      const int l0 = Max(z - wz.off - wz.len + 1, 0);
      const int l1 = Min(z - wz.off, ez - 1);
      for (int l = l0; l <= l1; ++l) {
        float* layer = field + static_cast<size_t>(ex) * ey * l;
        for (size_t i = 0; i < S.size(); ++i) layer[i] += S[i];
      }
    }
  }
  Normalise(mc);
  return 0;
}

// Works in place on raw sums, so it may run only once per fill. The division comes first because
// the tensor loop reads the divided values. Where the mass is zero, the first moments stay as
// summed and the correction is multiplied by zero.
void Moments::Normalise(MomentCube& mc) {
  const int n = mc.NrOfPoints();
  float* m = mc.mass;
  float* fp[3] = {mc.FP1, mc.FP2, mc.FP3};
  for (float* f : fp)
    for (int p = 0; p < n; ++p)
      if (m[p] != 0) f[p] /= m[p];
  float* it[6] = {mc.IT11, mc.IT12, mc.IT13, mc.IT22, mc.IT23, mc.IT33};
  const int a[6] = {0, 0, 0, 1, 1, 2};
  // Entry k pairs axes a[k] and b[k]: k = 4 is IT23 and uses FP2 and FP3.
  const int b[6] = {0, 1, 2, 1, 2, 2};
  for (int k = 0; k < 6; ++k)
    for (int p = 0; p < n; ++p) it[k][p] = it[k][p] - fp[a[k]][p] * fp[b[k]][p] * m[p];
}

namespace {

// The six distinct tensor entries of point p.
inline void TensorAt(const MomentCube& mc, int p, float t[6]) {
  t[0] = mc.IT11[p];
  t[1] = mc.IT12[p];
  t[2] = mc.IT13[p];
  t[3] = mc.IT22[p];
  t[4] = mc.IT23[p];
  t[5] = mc.IT33[p];
}

}  // namespace

// Packed outputs of a block of points.
template <class Store>
void Moments::EigenSystemsBy(const MomentCube& mc, Store store) {
  const int n = mc.NrOfPoints();
  float t[kEigenBlock][6], ev[kEigenBlock][3], evec[kEigenBlock][9];
  for (int p0 = 0; p0 < n; p0 += kEigenBlock) {
    // The last block may be short: 20 points run as 8, 8 and 4. The buffers are reused, so store
    // has to copy what it is given.
    const int count = n - p0 < kEigenBlock ? n - p0 : kEigenBlock;
    for (int q = 0; q < count; ++q) TensorAt(mc, p0 + q, t[q]);
    EigenSystem3Block(count, t, ev, evec);
    for (int q = 0; q < count; ++q) store(p0 + q, ev[q], evec[q]);
  }
}

void Moments::EigenSystems(const MomentCube& mc, Vector<float>* ev, Vector<float>* evec) {
  EigenSystemsBy(mc, [&](int p, const float* v, const float* w) {
    for (int k = 0; k < 3; ++k) ev[p][k + 1] = v[k];
    for (int k = 0; k < 9; ++k) evec[p][k + 1] = w[k];
  });
}

void Moments::EigenSystems(const MomentCube& mc, float* ev, float* evec) {
  EigenSystemsBy(mc, [&](int p, const float* v, const float* w) {
    // Widened before multiplying, because 3 * p or 9 * p can exceed int while p itself fits.
    float* to = ev + 3 * static_cast<size_t>(p);
    for (int k = 0; k < 3; ++k) to[k] = v[k];
    to = evec + 9 * static_cast<size_t>(p);
    for (int k = 0; k < 9; ++k) to[k] = w[k];
  });
}

namespace {

// Checks shared by the window-sum variants; 0 when the call can go on.
int CheckBox(const DataCube* cube, const Volume& domain, bool even) {
  // The window-sum variants use only the dimension and sizes of the domain; start and geometry are
  // not read, as the window is centred on each output point in turn.
  if (domain.dim != cube->dim) return 4004;
  if (domain.dim != 3) return 4003;
  for (int a = 1; a <= 3; ++a) {
    // Zero counts as even, so it passes the element check and PlaneSums then leaves the fields at
    // zero. A negative odd size has remainder -1 and still counts as odd.
    const bool isEven = domain.size[a] % 2 == 0;
    if (even && !isEven) return 6003;
    if (!even && isEven) return 6002;
  }
  return 0;
}

}  // namespace

int Moments::fast_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain) {
  int rc = CheckBox(cube, domain, false);
  if (rc != 0) return rc;
  MomentCube mc(3);
  mc.size = cube->size;
  mc.spaceing = cube->spaceing;
  // The grid size must be set before this, as NrOfPoints reads it. Checking the lengths ahead of
  // the allocation lets a refusal return without allocating the fields.
  if (!Fits(ev, evec, mc.NrOfPoints(), 3)) return 6001;
  if ((rc = mc.MallocMomentCube()) != 0) return rc;
  if ((rc = PlaneSums(mc, domain, false, false)) != 0) return rc;
  EigenSystems(mc, ev, evec);
  return 0;
}

int Moments::elemwise_fast_all_inertian_values(Vector<float>* ev, Vector<float>* evec,
                                               Volume& domain) {
  MomentCube mc(3);
  const int rc = ElementMoments(mc, domain, ev, evec, false);
  if (rc != 0) return rc;
  EigenSystems(mc, ev, evec);
  return 0;
}

int Moments::ElementMoments(MomentCube& mc, Volume& domain, Vector<float>* ev,
                            Vector<float>* evec, bool sliding) {
  int rc = CheckBox(cube, domain, true);
  if (rc != 0) return rc;
  // Elements sit between neighbouring voxels, so 5 voxels give 4 elements; an axis without voxels
  // gives none rather than -1.
  for (int a = 1; a <= 3; ++a) mc.size[a] = cube->size[a] > 0 ? cube->size[a] - 1 : 0;
  mc.spaceing = cube->spaceing;
  // The packed overload passes null here, having no vector lengths to check.
  if (ev != nullptr && !Fits(ev, evec, mc.NrOfPoints(), 3)) return 6001;
  if ((rc = mc.MallocMomentCube()) != 0) return rc;
  return PlaneSums(mc, domain, true, sliding);
}

// Uses the same windows as elemwise_fast_all_inertian_values but sliding sums, so results may
// differ in rounding.
int Moments::elemwise_fast2_all_inertian_values(Vector<float>* ev, Vector<float>* evec,
                                                Volume& domain) {
  MomentCube mc(3);
  const int rc = ElementMoments(mc, domain, ev, evec, true);
  if (rc != 0) return rc;
  EigenSystems(mc, ev, evec);
  return 0;
}

int Moments::elemwise_fast2_all_inertian_values(float* ev, float* evec, Volume& domain) {
  MomentCube mc(3);
  const int rc = ElementMoments(mc, domain, nullptr, nullptr, true);
  if (rc != 0) return rc;
  EigenSystems(mc, ev, evec);
  return 0;
}
