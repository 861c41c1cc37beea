// The diffusion filter's solver and the filter itself: one filter run with
// the default options on a 76 x 76 x 62 block (a ball and tubes), the
// multigrid solve of the 27-point model problem I + tau*L at 33^3 and 65^3
// (time per unknown should stay about flat), and block-wise filtering of a
// 256 x 256 x 64 cube split as the filter stages split it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "filter/filter_options.h"
#include "filter/multigrid.h"
#include "filter/nld.h"
#include "tests/filter/model_problem.h"
#include "tests/support/new_cube.h"
#include "tree/multi_compartment_list.h"
#include "volume/datacube.h"

namespace {

// Progress text goes nowhere while a case is timed.
class Quiet {
 public:
  Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~Quiet() { std::cout.rdbuf(old); }

 private:
  std::ostringstream sink;
  std::streambuf* old;
};

// A ball with tubes leaving it along x, y and a diagonal, on a dim noisy
// background.
void Neuron(DataCube& cube, int sx, int sy, int sz) {
  SizeCube(cube, sx, sy, sz);
  const double cx = sx / 2.0, cy = sy / 2.0, cz = sz / 2.0;
  const double ball = sz / 6.0;
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x) {
        float v =
            0.1f * static_cast<float>(((x * 7919 + y * 104729 + z * 1299709) % 1000)) / 1000.0f;
        const double bx = x - cx, by = y - cy, bz = z - cz;
        if (bx * bx + by * by + bz * bz < ball * ball) v += 0.9f;
        if (by * by + bz * bz < 4.0) v += 0.7f;               // along x
        if (bx * bx + (bz - 3) * (bz - 3) < 2.25) v += 0.6f;  // along y
        const double d = (bx - by) / std::sqrt(2.0);          // across the diagonal x = y
        if (d * d + (bz + 4) * (bz + 4) < 3.0) v += 0.5f;
        cube(x, y, z) = v;
      }
}

void BM_NldDefaultOptions(benchmark::State& state) {
  DataCube input(3);
  Neuron(input, 76, 76, 62);
  DataCube cube(input);
  const FilterOptions options;
  for (auto _ : state) {
    cube = input;
    Quiet quiet;
    NLD nld(&cube);
    nld.SetFilterOptions(options);
    benchmark::DoNotOptimize(nld.execute());
  }
  state.SetItemsProcessed(state.iterations() * input.NrOfElements());
  state.SetBytesProcessed(state.iterations() * input.NrOfElements() * 4);
}
BENCHMARK(BM_NldDefaultOptions)->Unit(benchmark::kMillisecond)->Iterations(1);

int LevelsFor(int n) {
  int levels = 1;
  while (n > 3) {
    n = (n - 1) / 2 + 1;
    ++levels;
  }
  return levels;
}

void Configure(Multigrid<float>& mg, int levels) {
  mg.tolerance = 1e-6;
  mg.Initialise(LABEL_REGULAR, INTERPOLATION_MATRIX_DEPENDENT, RESTRICTION_MATRIX_DEPENDENT, 0.5,
                SMOOTH_LEXICOGRAPHIC_GAUSS_SEIDEL, 2, 2, V_CYCLE, SOLVE_BICGSTAB, NODE_UNKNOWNS,
                levels);
  mg.maxIterations = 50;
  mg.buildProlongation = 1;
  mg.buildRestriction = 1;
}

MultiVector<float> Rhs(const Array<int>& dims) {
  MultiVector<float> b(dims);
  for (int i = 1; i <= b.total; ++i) b[i] = static_cast<float>((i * 37) % 11) / 11.0f;
  return b;
}

// Cycles to a residual reduction of 1e-6 on a nearly-Laplacian problem.
void BM_MultigridSolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SparseMatrix<float> A;
  ModelProblem(n, n, n, 1000.0f, A);
  const MultiVector<float> b = Rhs(A.dims);
  Multigrid<float> mg;
  {
    Quiet quiet;
    Configure(mg, LevelsFor(n));
    mg.BuildMatrixHierarchy(A);
  }
  MultiVector<float> rhs(b);
  MultiVector<float> x(b);
  for (auto _ : state) {
    for (int i = 1; i <= x.total; ++i) x[i] = b[i];
    Quiet quiet;
    benchmark::DoNotOptimize(mg.Solve(rhs, x));
  }
  state.counters["levels"] = LevelsFor(n);
  state.SetItemsProcessed(state.iterations() * A.total);
}
BENCHMARK(BM_MultigridSolve)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

void BM_MultigridHierarchy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SparseMatrix<float> A;
  ModelProblem(n, n, n, 1000.0f, A);
  for (auto _ : state) {
    Quiet quiet;
    Multigrid<float> mg;
    Configure(mg, LevelsFor(n));
    benchmark::DoNotOptimize(mg.BuildMatrixHierarchy(A));
  }
  state.SetItemsProcessed(state.iterations() * A.total);
}
BENCHMARK(BM_MultigridHierarchy)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

// Split until the first block's longest edge is at most 99 voxels, at most
// ten times, then filter every block with its margin.
void BM_BlockwiseFilter(benchmark::State& state) {
  DataCube input(3);
  Neuron(input, 256, 256, 64);
  DataCube cube(input);
  const FilterOptions options;
  int blocks = 0;
  for (auto _ : state) {
    cube = input;
    Quiet quiet;
    MultiCompartmentList list(&cube);
    for (int split = 0; split < 10; ++split)
      if (list.createNextLevelSmart() <= 99) break;
    blocks = list.Finest()->nrOfCompartments;
    benchmark::DoNotOptimize(list.filter(const_cast<FilterOptions&>(options)));
  }
  state.counters["blocks"] = blocks;
  state.SetItemsProcessed(state.iterations() * input.NrOfElements());
  state.SetBytesProcessed(state.iterations() * input.NrOfElements() * 4);
}
BENCHMARK(BM_BlockwiseFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
