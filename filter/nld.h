#pragma once

#include "filter/filter_options.h"
#include "filter/fv_3d27.h"
#include "volume/datacube.h"
#include "volume/volume.h"

// A time step could not be made: the solver broke down or was left with a
// residual that is not finite, the level count is below 1, or the cube is
// not a three-dimensional cube with voxels. The cube keeps the image it had
// before that step.
const int NLD_STEP_FAILED = 12002;

// Nonlinear anisotropic diffusion, in place on a 3-D cube: each implicit
// time step discretises the diffusion on the current image and solves
// (I - tau*A) u_new = u_old with the multigrid solver.
class NLD {
 public:
  DataCube* cube;
  float tau = 2.0f;
  int time_steps = 4;
  float precision = 0.01f;
  int multigrid_levels = 1;
  float lambda = 1.0f;
  float anicoeff1 = 1.0f;
  float anicoeff2 = 1.0f;
  float anicoeff3 = 0.0f;
  BOOL fixed_coeffs = 1;
  DependenceType dependence_type = 0;
  int integration_size_x = 10;
  int integration_size_y = 10;
  int integration_size_z = 10;
  GeometryType geometry_type = GEOMETRY_BOX;
  int ip_flag = 0;
  double threshold = 0.5;

  explicit NLD(DataCube* cube);
  ~NLD() = default;

  void SetFilterOptions(FilterOptions options);
  void SetTimeStep(float t) { tau = t; }
  void SetNumberOfTimeSteps(int n) { time_steps = n; }
  void SetPrecision(float p) { precision = p; }
  void SetMultigridLevels(int n) { multigrid_levels = n; }
  void SetLambda(float l) { lambda = l; }
  void SetAniCoefficients(float a1, float a2, float a3) {
    anicoeff1 = a1;
    anicoeff2 = a2;
    anicoeff3 = a3;
  }
  void SetFixedCoefficients(BOOL b) { fixed_coeffs = b; }
  void SetDependenceType(DependenceType t) { dependence_type = t; }
  void SetIntegrationSize(int s) {
    integration_size_x = s;
    integration_size_y = s;
    integration_size_z = s;
  }
  void SetIntegrationSizeX(int s) { integration_size_x = s; }
  void SetIntegrationSizeY(int s) { integration_size_y = s; }
  void SetIntegrationSizeZ(int s) { integration_size_z = s; }
  void SetGeometryType(GeometryType g) { geometry_type = g; }
  void SetIpFlag(int f) { ip_flag = f; }

  // 1 when n is 0 or a power of two, else 0.
  int pow_of_two(int n);

  // 0, a discretisation error (8002, 8003, a moment error), 12001 (more
  // than one level on a size that is not 1 or 2^k + 1) or NLD_STEP_FAILED.
  int execute();

 private:
  // One time step; matrix is the storage the steps share (each rebuilds it
  // in full).
  int Step(SparseMatrix<float>& matrix);
};
