// The diffusion step's hot path on one block of a 512 x 512 x 100 stack:
// 76 x 76 x 62 voxels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/fv_3d27.h"
#include "filter/moments.h"
#include "filter/sparse_matrix.h"
#include "tests/support/new_cube.h"
#include "tests/support/noisy_neuron.h"

namespace {

constexpr int kNx = 76, kNy = 76, kNz = 62;

// A synthetic neuron: a cell body and two dendrites on a faint background.
DataCube& Neuron() {
  static DataCube c(3);
  if (c.data == nullptr) {
    SizeCube(c, kNx, kNy, kNz);
    for (int z = 0; z < kNz; ++z)
      for (int y = 0; y < kNy; ++y)
        for (int x = 0; x < kNx; ++x) {
          const float dx = x - 38.f, dy = y - 38.f, dz = z - 31.f;
          float v = 0.05f + 0.02f * std::sin(0.7f * x + 1.3f * y + 0.4f * z);
          if (dx * dx + dy * dy + dz * dz < 100.f) v = 1.0f;
          if (dy * dy + dz * dz < 6.f) v = std::max(v, 0.8f);        // along x
          if ((dx - dz) * (dx - dz) + dy * dy * 0.5f < 8.f) v = std::max(v, 0.6f);
          c(x, y, z) = v;
        }
  }
  return c;
}

Array<int> Dims() {
  Array<int> d(3);
  d[1] = kNx;
  d[2] = kNy;
  d[3] = kNz;
  return d;
}

// The filter's settings: box windows of 10, face points on the element faces.
void Configure(FV_3d27& fv) {
  fv.SetIntegrationSizeX(10);
  fv.SetIntegrationSizeY(10);
  fv.SetIntegrationSizeZ(10);
  fv.SetAniCoefficients(1, 1, 0);
}

struct Quiet {
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  ~Quiet() { std::cout.rdbuf(old); }
};

SparseMatrix<float>& Matrix() {
  static SparseMatrix<float> A(Dims());
  static bool built = false;
  if (!built) {
    Quiet q;
    FV_3d27 fv(&A, 1);
    Configure(fv);
    fv.discretize(Neuron());
    fv.SetTimeDependent(2.0f);
    built = true;
  }
  return A;
}

long long ProductBytes(const SparseMatrix<float>& A) {
  long long entries = 0;
  for (int i = 1; i <= A.total; ++i) entries += A[i].count;
  // Every entry's value and column, plus one read of x and one write of y.
  return entries * 8 + static_cast<long long>(A.total) * 8;
}

void TimeProduct(benchmark::State& state, const SparseMatrix<float>& A) {
  MultiVector<float> x(Dims()), y(Dims());
  Neuron().CopyIntoMultiVector(x);
  for (auto _ : state) {
    A.Multiply(x, y);
    benchmark::DoNotOptimize(y.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ProductBytes(A));
}

void BM_MatrixVectorProduct(benchmark::State& state) { TimeProduct(state, Matrix()); }
BENCHMARK(BM_MatrixVectorProduct)->Unit(benchmark::kMillisecond);

// The same product from the stencil copy the solver keeps of the inner
// rows: their values without columns, eight rows side by side.
void BM_MatrixVectorProductStencil(benchmark::State& state) {
  SparseMatrix<float> A = Matrix();
  A.BuildStencil();
  TimeProduct(state, A);
}
BENCHMARK(BM_MatrixVectorProductStencil)->Unit(benchmark::kMillisecond);

// Two products in one pass over the stencil copy, as the solver forms the
// residual and the next direction.
void BM_TwoMatrixVectorProducts(benchmark::State& state) {
  SparseMatrix<float> A = Matrix();
  A.BuildStencil();
  MultiVector<float> x(Dims()), y(Dims()), p(Dims()), v(Dims());
  Neuron().CopyIntoMultiVector(x);
  Neuron().CopyIntoMultiVector(p);
  for (auto _ : state) {
    A.MultiplyBoth(x, y, p, v);
    benchmark::DoNotOptimize(y.data);
    benchmark::DoNotOptimize(v.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ProductBytes(A));
}
BENCHMARK(BM_TwoMatrixVectorProducts)->Unit(benchmark::kMillisecond);

// The yardstick: copying as many bytes as one product reads.
void BM_MemoryCopy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(ProductBytes(Matrix()));
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes));
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);

// Moments of every element, as the discretisation computes them: packed
// eigenvalues and eigenvectors.
void ElementMoments(DataCube& c) {
  const int n = (kNx - 1) * (kNy - 1) * (kNz - 1);
  std::vector<float> ev(3 * static_cast<size_t>(n)), evec(9 * static_cast<size_t>(n));
  Volume box(GEOMETRY_BOX, 0, 0, 0, 10, 10, 10, 1, 1, 1);
  Moments m(&c);
  m.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), box);
  benchmark::DoNotOptimize(ev.data());
}

void BM_ElementMoments(benchmark::State& state) {
  DataCube& c = Neuron();
  for (auto _ : state) ElementMoments(c);
  state.SetItemsProcessed(state.iterations() * (kNx - 1) * (kNy - 1) * (kNz - 1));
}
BENCHMARK(BM_ElementMoments)->Unit(benchmark::kMillisecond);

// The same through the vector results, one small vector per element.
void BM_ElementMomentsVectors(benchmark::State& state) {
  DataCube& c = Neuron();
  const int n = (kNx - 1) * (kNy - 1) * (kNz - 1);
  for (auto _ : state) {
    std::vector<Vector<float> > ev(n), evec(n);
    for (int p = 0; p < n; ++p) {
      ev[p].Reset(3);
      evec[p].Reset(9);
    }
    Volume box(GEOMETRY_BOX, 0, 0, 0, 10, 10, 10, 1, 1, 1);
    Moments m(&c);
    m.elemwise_fast2_all_inertian_values(ev.data(), evec.data(), box);
    benchmark::DoNotOptimize(ev.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ElementMomentsVectors)->Unit(benchmark::kMillisecond);

// The whole discretisation: the moments above plus the assembly of the
// matrix; the assembly's share is the difference of the two.
void BM_Discretize(benchmark::State& state) {
  DataCube& c = Neuron();
  SparseMatrix<float> A(Dims());
  Quiet q;
  for (auto _ : state) {
    FV_3d27 fv(&A, 1);
    Configure(fv);
    fv.discretize(c);
    benchmark::DoNotOptimize(A.data);
  }
  state.SetItemsProcessed(state.iterations() * A.total);
}
BENCHMARK(BM_Discretize)->Unit(benchmark::kMillisecond);

// The assembly alone: each iteration times the discretisation and the
// moments it computes first, and counts the difference.
void BM_Assembly(benchmark::State& state) {
  DataCube& c = Neuron();
  SparseMatrix<float> A(Dims());
  Quiet q;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ElementMoments(c);
    const auto t1 = std::chrono::steady_clock::now();
    FV_3d27 fv(&A, 1);
    Configure(fv);
    fv.discretize(c);
    benchmark::DoNotOptimize(A.data);
    const auto t2 = std::chrono::steady_clock::now();
    const double whole = std::chrono::duration<double>(t2 - t1).count();
    const double moments = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(whole > moments ? whole - moments : 0.0);
  }
  state.SetItemsProcessed(state.iterations() * A.total);
}
BENCHMARK(BM_Assembly)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetTimeDependent(benchmark::State& state) {
  SparseMatrix<float> A = Matrix();
  FV_3d27 fv(&A, 1);
  for (auto _ : state) {
    fv.SetTimeDependent(1.0f);
    benchmark::DoNotOptimize(A.data);
  }
  state.SetItemsProcessed(state.iterations() * A.total);
}
BENCHMARK(BM_SetTimeDependent)->Unit(benchmark::kMillisecond);

// The block-wise filter as the filter stages run it, default options, on a
// 256 x 256 x 64 noisy neuron (32 blocks of 76 x 76 x 44 with their
// margins). Each iteration also times copies of the volume's bytes, so the
// ratio to a memory copy comes from the same run.
void BM_BlockwiseFilter(benchmark::State& state) {
  static DataCube input(3);
  if (input.data == nullptr) MakeNoisyNeuron(input, 256, 256, 64);
  const int voxels = input.NrOfElements();
  const size_t bytes = static_cast<size_t>(voxels) * sizeof(float);
  DataCube c(3);
  SizeCube(c, 256, 256, 64);
  std::vector<char> from(bytes, 1), to(bytes);
  double filterSeconds = 0.0, copySeconds = 0.0;
  for (auto _ : state) {
    std::memcpy(c.data, input.data, bytes);
    // The median of many copies: the machine may be shared.
    std::vector<double> copies;
    for (int k = 0; k < 31; ++k) {
      const auto c0 = std::chrono::steady_clock::now();
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
      copies.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count());
    }
    std::nth_element(copies.begin(), copies.begin() + 15, copies.end());
    copySeconds += copies[15];
    const auto t1 = std::chrono::steady_clock::now();
    FilterOptions o;
    if (FilterBlockwise(c, o) != 0) state.SkipWithError("the filter failed");
    benchmark::DoNotOptimize(c.data);
    const auto t2 = std::chrono::steady_clock::now();
    const double filter = std::chrono::duration<double>(t2 - t1).count();
    filterSeconds += filter;
    state.SetIterationTime(filter);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_voxel"] = filterSeconds * 1e6 / (n * voxels);
  state.counters["copies_of_the_volume"] = filterSeconds / copySeconds;
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(voxels));
}
BENCHMARK(BM_BlockwiseFilter)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The block-wise filter on volumes of one voxel count in four shapes: a
// line along z, a line along x, a single slice and a cube. Thin volumes are
// cut into blocks along their long edges only, each filtered with its
// margin, so their cost per voxel is higher than a cube's but must not grow
// with the voxel count.
struct Shape {
  const char* name;
  int sx, sy, sz;
};

void FilterShape(benchmark::State& state, Shape s) {
  DataCube input(3);
  MakeNoisyNeuron(input, s.sx, s.sy, s.sz);
  const int voxels = input.NrOfElements();
  DataCube c(3);
  SizeCube(c, s.sx, s.sy, s.sz);
  double seconds = 0.0;
  for (auto _ : state) {
    std::memcpy(c.data, input.data, static_cast<size_t>(voxels) * sizeof(float));
    const auto t0 = std::chrono::steady_clock::now();
    if (FilterBlockwise(c, FilterOptions()) != 0) state.SkipWithError("the filter failed");
    benchmark::DoNotOptimize(c.data);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += t;
    state.SetIterationTime(t);
  }
  state.counters["us_per_voxel"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * voxels);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(voxels));
}

// n^6 voxels are a line, an n^3 x n^3 slice and an n^2 cube alike.
const bool kShapesRegistered = [] {
  for (int n : {3, 4, 6}) {
    const int line = n * n * n * n * n * n, side = n * n * n, edge = n * n;
    const Shape shapes[] = {
        {"1x1xn", 1, 1, line},
        {"nx1x1", line, 1, 1},
        {"nxnx1", side, side, 1},
        {"cube", edge, edge, edge},
    };
    for (const Shape& s : shapes) {
      const std::string name = std::string("BM_BlockwiseFilterShape/") + s.name + "/" +
                               std::to_string(s.sx) + "x" + std::to_string(s.sy) + "x" +
                               std::to_string(s.sz);
      benchmark::RegisterBenchmark(name.c_str(), FilterShape, s)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
