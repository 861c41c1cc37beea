/*
 * Runs implicit diffusion steps on a cube, in place. execute logs the options, checks the cube and
 * the level count, then calls Step until the requested number is done or one fails. Step
 * discretises on the current image, turns the result into the time-step system, hands that matrix
 * to the multigrid solver and copies the solution back last. A failing step therefore leaves the
 * image as the previous step made it. One matrix storage travels through all steps.
 */
#include "filter/nld.h"

#include <cmath>
#include <ctime>
#include <iostream>
#include <utility>

#include "filter/multigrid.h"
#include "filter/sparse_matrix.h"

// The cube is not owned: it must outlive this object, and execute overwrites its voxels.
NLD::NLD(DataCube* c) : cube(c) {}

// Values are taken over unchecked; execute tests the level count later. threshold is not part of
// the options and keeps its member value, 0.5 unless set directly.
void NLD::SetFilterOptions(FilterOptions o) {
  tau = o.tau;
  time_steps = o.time_steps;
  precision = o.precision;
  multigrid_levels = o.multigrid_levels;
  lambda = o.lambda;
  anicoeff1 = o.anicoeff1;
  anicoeff2 = o.anicoeff2;
  anicoeff3 = o.anicoeff3;
  fixed_coeffs = o.fixed_coeffs;
  dependence_type = o.dependence_type;
  integration_size_x = o.integration_size_x;
  integration_size_y = o.integration_size_y;
  integration_size_z = o.integration_size_z;
  geometry_type = o.geometry_type;
  ip_flag = o.ip_flag;
}

// Halves n until it is odd, 2 or 0. 8 goes 4, 2 and gives 1; 6 goes to 3 and gives 0. 0 gives 1,
// but so small a power as 1 gives 0, so Step turns down a grid size of 2 while accepting 1.
int NLD::pow_of_two(int n) {
  while (n % 2 == 0 && n != 2 && n != 0) n /= 2;
  if (n % 2 != 0) return 0;
  return 1;
}

int NLD::execute() {
  std::ostream& out = std::cout;
  out << "Filter options:\n";
  out << "tau = " << tau << "\n";
  out << "time_steps = " << time_steps << "\n";
  out << "precision = " << precision << "\n";
  out << "multigrid levels = " << multigrid_levels << "\n";
  out << "fixed_coeffs = " << fixed_coeffs << "\n";
  out << "anicoeff1 = " << anicoeff1 << "\n";
  out << "anicoeff2 = " << anicoeff2 << "\n";
  out << "anicoeff3 = " << anicoeff3 << "\n";
  out << "dependence_type = " << dependence_type << "\n";
  out << "lambda = " << lambda << "\n";
  out << "integration_size_x = " << integration_size_x << "\n";
  out << "integration_size_y = " << integration_size_y << "\n";
  out << "integration_size_z = " << integration_size_z << "\n";
  out << "geometry_type = " << geometry_type << "\n";
  out << "ip_flag = " << ip_flag << "\n";

  // With no steps to make, the cube is never touched, so even a null one passes and the result is
  // 0.
  if (time_steps > 0) {
    if (cube == nullptr || cube->data == nullptr || cube->dim != 3 || cube->size.length < 3) {
      out << "NLD: The filter needs a three-dimensional cube with voxels!\n";
      return NLD_STEP_FAILED;
    }
    if (multigrid_levels < 1) {
      out << "NLD: The number of multigrid levels must be at least 1!\n";
      return NLD_STEP_FAILED;
    }
  }
  // The steps' matrices all have one row per voxel: their storage is made
  // once and handed from step to step.
  SparseMatrix<float> matrix;
  for (int i = 1; i <= time_steps; ++i) {
    out << "Time step " << i << " :\n";
    const int result = Step(matrix);
    // The first error ends the run; the steps already finished stay in the cube.
    if (result != 0) return result;
  }
  out << "quit nld now\n";
  return 0;
}

int NLD::Step(SparseMatrix<float>& matrix) {
  std::ostream& out = std::cout;
  Array<int> dims(3);
  for (int k = 1; k <= 3; ++k) dims[k] = cube->size[k];

  // The storage is reshaped only when it is empty, as on the first step, or when its grid differs
  // from the cube's.
  if (matrix.total == 0 || matrix.ndims != 3 || matrix.dims[1] != dims[1] ||
      matrix.dims[2] != dims[2] || matrix.dims[3] != dims[3])
    matrix.Reset(dims);
  // fv works on matrix through this pointer, so it must be finished with it before the solver
  // takes the matrix over below.
  FV_3d27 fv(&matrix, ip_flag);
  fv.SetLambda(lambda);
  fv.SetAniCoefficients(anicoeff1, anicoeff2, anicoeff3);
  fv.SetFixedCoefficients(fixed_coeffs);
  fv.SetDependenceType(dependence_type);
  fv.SetIntegrationSizeX(integration_size_x);
  fv.SetIntegrationSizeY(integration_size_y);
  fv.SetIntegrationSizeZ(integration_size_z);
  fv.SetGeometryType(geometry_type);

  MultiVector<float> rhs;
  MultiVector<float> solution;
  // The old image is both the right-hand side and the starting guess of the solver.
  cube->CopyIntoMultiVector(rhs);
  cube->CopyIntoMultiVector(solution);

  Multigrid<float> solver;
  solver.tolerance = static_cast<double>(precision);
  solver.Initialise(LABEL_REGULAR, INTERPOLATION_MATRIX_DEPENDENT, RESTRICTION_MATRIX_DEPENDENT,
                    threshold, SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL, 2, 2, V_CYCLE, SOLVE_BICGSTAB,
                    NODE_UNKNOWNS, multigrid_levels);
  solver.maxIterations = 50;
  solver.buildProlongation = 1;
  solver.buildRestriction = 1;

  out << "discretize...\n";
  time_t begin = time(nullptr);
  const int discretized = fv.discretize(*cube);
  if (discretized != 0) return discretized;
  out << "NLD: Ich komme hier an!\n";
  // Needs the discretised operator in place: it makes the system I - tau*A out of it.
  fv.SetTimeDependent(tau);
  out << "...discretation finished\n";
  out << "discretation took " << static_cast<long>(time(nullptr) - begin) << " seconds\n";

  out << "BuildMatrixHierarchy...\n";
  if (multigrid_levels > 1) {
    // Each coarsening maps a size s to (s - 1) / 2 + 1, which needs odd sizes: 65 becomes 33, then
    // 17. A size of 64 leaves 63 here and ends the step.
    for (int k = 1; k <= 3; ++k)
      if (pow_of_two(dims[k] - 1) == 0) return 12001;
  }
  begin = time(nullptr);
  // The solver takes the matrix over and hands its storage back at the
  // end of the step.
  struct GiveBack {
    Multigrid<float>& solver;
    SparseMatrix<float>& matrix;
    int level;
    ~GiveBack() {
      // Swaps only if the matrix was really moved out. Being declared after solver, this object is
      // destroyed first, while the solver's matrices still exist, on the failure returns as well.
      if (solver.matrices.length >= level && matrix.total == 0) matrix.Swap(solver.matrices[level]);
    }
  } giveBack{solver, matrix, multigrid_levels};
  if (solver.BuildMatrixHierarchy(std::move(matrix)) != 0) {
    out << "NLD: The matrix hierarchy could not be built, the image of this step is kept!\n";
    return NLD_STEP_FAILED;
  }
  out << "...done\n";
  out << "building matrix hierarchy took " << static_cast<long>(time(nullptr) - begin)
      << " seconds\n";

  out << "solve by multigrid method...\n";
  begin = time(nullptr);
  const int solved = solver.Solve(rhs, solution);
  // Any other solver result is accepted as long as each voxel is finite; the scan stops at the
  // first one that is not.
  bool finite = solved != SOLVER_BREAKDOWN;
  for (int k = 1; finite && k <= solution.total; ++k) finite = std::isfinite(solution[k]);
  if (!finite) {
    out << "NLD: The solver failed, the image of this step is kept!\n";
    return NLD_STEP_FAILED;
  }
  out << "......done\n";
  out << "soluting took " << static_cast<long>(time(nullptr) - begin) << " seconds\n";
  cube->CopyFromMultiVector(solution);
  return 0;
}
