#pragma once

#include "core/array.h"
#include "filter/integrant.h"
#include "filter/integration.h"
#include "filter/moment_cube.h"
#include "volume/datacube.h"
#include "volume/volume.h"

// Local structure of an image: mass, focal point and central second-moment
// tensor over a box or ball, and the tensor's eigen-system; single or for
// every voxel or element of the cube.
//
// Tensors are row-major (T11, T12, ...). Eigenvalues come in the order the QL
// iteration leaves them; eigenvector k is entries (k-1)*dim+1 .. k*dim.
// Codes: 4003, 4004 from the dimension checks (4001 for a ball radius below
// 1), 6001 a result vector of the wrong length, 6002 sizes not odd, 6003
// sizes not even, 6004 cube sizes not powers of two.
class Moments {
 public:
  DataCube* cube;
  Integration integration;
  Vector<float> focalPoint;

  explicit Moments(DataCube* cube);
  ~Moments() = default;

  int focal_point(Vector<float>& fp, Volume& domain, float& mass);
  int focal_point2d(Vector<float>& fp, Volume& domain, float& mass);
  int focal_point3d(Vector<float>& fp, Volume& domain, float& mass);
  int inertian_tensor(Vector<float>& T, Volume& domain);
  int inertian_tensor2d(Vector<float>& T, Volume& domain);
  int inertian_tensor3d(Vector<float>& T, Volume& domain);
  int inertian_values(Vector<float>& ev, Vector<float>& evec, Volume& domain);

  // Per voxel (arrays of nx*ny*nz vectors) or per element (arrays of
  // (nx-1)*(ny-1)*(nz-1) vectors), point = x + nx*(y + ny*z).
  int all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain);
  int all_cube_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain);
  int fast_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain);
  int elemwise_fast_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain);
  int elemwise_fast2_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain);
  // The same results packed: element e's eigenvalues at ev[3e .. 3e+2], its
  // eigenvectors at evec[9e .. 9e+8] (both arrays sized by the caller).
  int elemwise_fast2_all_inertian_values(float* ev, float* evec, Volume& domain);
  int fourier_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain, int nx,
                                  int ny, int nz);

  int pow_of_two(int n);

  // Numerical Recipes routines, 1-based index ranges.
  void nrerror(const char* text);
  float** matrix(long nrl, long nrh, long ncl, long nch);
  double** dmatrix(long nrl, long nrh, long ncl, long nch);
  float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
  void free_matrix(float** m, long nrl, long nrh, long ncl, long nch);
  void free_dmatrix(double** m, long nrl, long nrh, long ncl, long nch);
  void free_f3tensor(float*** t, long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
  float pythag(float a, float b);
  void tred2(double** a, int n, double* d, double* e);
  void tqli(double* d, double* e, int n, double** z);
  // Eigen-system of the symmetric tensor (T11, T12, T13, T22, T23, T33) by
  // the same steps as tred2 and tqli on a 3x3 dmatrix, unrolled; ev and
  // evec hold what a result vector holds from entry 1 on.
  static void EigenSystem3(const float t[6], float ev[3], float evec[9]);
  // The same for up to kEigenBlock tensors at once, each with the very
  // steps it would take alone.
  static constexpr int kEigenBlock = 8;
  static void EigenSystem3Block(int count, const float t[][6], float ev[][3], float evec[][9]);
  // The same one system after the other, never in vector lanes.
  static void EigenSystem3BlockSteps(int count, const float t[][6], float ev[][3],
                                     float evec[][9]);
  void fourn(float* data, unsigned long* nn, int ndim, int isign);
  void rlft3(float*** data, float** speq, unsigned long nn1, unsigned long nn2, unsigned long nn3,
             int isign);

 private:
  static void EigenSystem3BlockBy(int count, const float t[][6], float ev[][3], float evec[][9],
                                  bool lanes);
  // Eigen-system of the symmetric n x n matrix in a[1..n][1..n] (destroyed).
  void EigenSystem(double** a, int n, Vector<float>& ev, Vector<float>& evec);
  // Eigen-systems of every point of a centred moment cube.
  void EigenSystems(const MomentCube& mc, Vector<float>* ev, Vector<float>* evec);
  void EigenSystems(const MomentCube& mc, float* ev, float* evec);
  template <class Store>
  void EigenSystemsBy(const MomentCube& mc, Store store);
  // Checks, sizes and fills the centred element moment cube (ev and evec
  // only checked for their lengths, when given), by sliding or full sums.
  int ElementMoments(MomentCube& mc, Volume& domain, Vector<float>* ev, Vector<float>* evec,
                     bool sliding);
  // Mass, focal point and central tensor fields from per-plane window sums.
  int PlaneSums(MomentCube& mc, Volume& domain, bool elementwise, bool sliding);
  static void Normalise(MomentCube& mc);
  // Mass, first and raw second moments of a 3-D box or ball in one walk;
  // false when the domain needs the single integrations (and their errors).
  bool SinglePassMoments(Volume& domain, float sums[10]);
  static bool Fits(Vector<float>* ev, Vector<float>* evec, int n, int dim);
};
