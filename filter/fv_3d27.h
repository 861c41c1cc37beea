#pragma once

#include "core/multi_array.h"
#include "filter/sparse_matrix.h"
#include "volume/datacube.h"
#include "volume/volume.h"

typedef int BOOL;
// Diffusivity function: 0 Perona-Malik, 1 Weickert, 2 Tukey's biweight.
typedef int DependenceType;

// Finite-volume discretisation of one step of anisotropic diffusion on a 3-D
// cube: trilinear elements between 8 voxels, 12 interior sub-faces per
// element, a 27-point stencil per voxel in the matrix.
//
// Codes of discretize: 8002 unknown geometry, 8003 a window larger than the
// cube or smaller than 1, a moment error, 1 when matrix and cube do not fit
// or lambda is 0 with derived coefficients, 1003 no memory.
class FV_3d27 {
 public:
  SparseMatrix<float>* matrix;
  float lambda = 0.1f;
  int integration_size_x = 2;
  int integration_size_y = 2;
  int integration_size_z = 2;
  GeometryType geometry_type = GEOMETRY_BOX;
  int nodes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Per corner and face slot: face point, unit normal towards the neighbour
  // corner, and that corner (-1 for an empty slot).
  float ip[8][2][3];
  float normal[8][2][3];
  int neighbour[8][2];
  float anicoeff1 = 1.0f;
  float anicoeff2 = 1.0f;
  float anicoeff3 = 0.0f;
  BOOL fixed_coeffs = 1;
  DependenceType dependence_type = 0;
  int kindOfMoments = 0;

  FV_3d27(SparseMatrix<float>* matrix, int ip_flag);
  ~FV_3d27() = default;

  void SetLambda(float l) { lambda = l; }
  void SetAniCoefficients(float a1, float a2, float a3) {
    anicoeff1 = a1;
    anicoeff2 = a2;
    anicoeff3 = a3;
  }
  void SetFixedCoefficients(BOOL b) { fixed_coeffs = b; }
  void SetDependenceType(DependenceType t) { dependence_type = t; }
  void SetIntegrationSizeX(int s) { integration_size_x = s; }
  void SetIntegrationSizeY(int s) { integration_size_y = s; }
  void SetIntegrationSizeZ(int s) { integration_size_z = s; }
  void SetGeometryType(GeometryType g) { geometry_type = g; }

  // Flag 0: face points at the sub-face centres (0.25/0.75), flag 1: on the
  // element faces (0/1). An unknown flag is reported and placed as flag 0.
  void fill_integration_points(int ip_flag);

  int discretize(DataCube& cube);
  // A := I - tau*A.
  int SetTimeDependent(float tau);
  // Rows of the grid's boundary nodes become identity rows with rhs value.
  int SetDirichlet(float value, MultiVector<float>& rhs);

 private:
  // The element's faces in walk order (corner, then slot): the corners on
  // both sides, the axis and sign of the normal, and component c of the
  // gradient of shape function j at the face point (grad[face][c][j]).
  int faces = 0;
  int faceCount[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int faceCorner[16];
  int faceNeighbour[16];
  int faceAxis[16];
  float faceSign[16];
  float grad[16][3][8];
  // Per corner: the faces of its control volume in walk order and the sign
  // of their flux in its row.
  int touchCount[8];
  int touchFace[8][16];
  float touchSign[8][16];

  struct Structure;
  // From one point's packed eigenvalues (3) and eigenvectors (9).
  void Coefficients(const float* ev, const float* evec, Structure& s) const;
  float Diffusivity(float s) const;
  int Assemble(const float* ev, const float* evec, int nx, int ny, int nz);
  // One element's fluxes added to its corners' rows; T per face, rows per
  // corner, slots[a*8+j] of corner j's column in corner a's row. The wide
  // variant runs where the processor has AVX2, with the same arithmetic.
  void ElementFluxes(const Structure* const* T, float* const* rows, const int* slots) const;
  __attribute__((target("avx2"))) void ElementFluxesWide(const Structure* const* T,
                                                         float* const* rows,
                                                         const int* slots) const;
  // Fills flux[face][j]; variant 1 leaves the corners of three faces to
  // its caller.
  template <int kVariant>
  void ElementFluxesBody(const Structure* const* T, float* const* rows, const int* slots,
                         float (*flux)[8]) const;
};
