// Thresholding and segmentation of a 256 x 256 x 64 synthetic neuron stack.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <random>
#include <streambuf>

#include "filter/transform.h"
#include "segmentation/region_growing.h"
#include "segmentation/segmentation.h"
#include "tests/support/new_cube.h"
#include "volume/datacube.h"

namespace {

const int kSx = 256;
const int kSy = 256;
const int kSz = 64;

// Distance of p from the segment a-b.
double SegmentDistance(const double p[3], const double a[3], const double b[3]) {
  double ab[3], ap[3];
  double len2 = 0, dot = 0;
  for (int i = 0; i < 3; ++i) {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    len2 += ab[i] * ab[i];
    dot += ab[i] * ap[i];
  }
  double t = len2 > 0 ? dot / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const double q = ap[i] - t * ab[i];
    d2 += q * q;
  }
  return std::sqrt(d2);
}

// A bright ball (the cell body) with five dimmer tubes (dendrites) on a noisy
// background, values in 0..1.
DataCube* MakeNeuronStack() {
  DataCube* c = NewCube(kSx, kSy, kSz).release();
  const double centre[3] = {128, 128, 32};
  const double ends[5][3] = {{20, 30, 10}, {240, 60, 50}, {200, 240, 20}, {30, 220, 55}, {128, 5, 32}};
  std::mt19937 gen(42);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (int z = 0; z < kSz; ++z)
    for (int y = 0; y < kSy; ++y)
      for (int x = 0; x < kSx; ++x) {
        const double p[3] = {double(x), double(y), double(z)};
        double v = 0.1;
        const double dc = std::sqrt((x - centre[0]) * (x - centre[0]) +
                                    (y - centre[1]) * (y - centre[1]) +
                                    (z - centre[2]) * (z - centre[2]));
        if (dc < 14) v = 0.9;
        for (const auto& e : ends)
          if (SegmentDistance(p, centre, e) < 3.0 && v < 0.6) v = 0.6;
        float f = static_cast<float>(v) + noise(gen);
        (*c)(x, y, z) = f < 0 ? 0.0f : (f > 1 ? 1.0f : f);
      }
  return c;
}

DataCube* Stack() {
  static DataCube* stack = MakeNeuronStack();
  return stack;
}

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// Keeps the field banner out of the benchmark's output.
class QuietCout {
 public:
  QuietCout() : saved_(std::cout.rdbuf(&null_)) {}
  ~QuietCout() { std::cout.rdbuf(saved_); }

 private:
  NullBuffer null_;
  std::streambuf* saved_;
};

void SetThroughput(benchmark::State& state) {
  const int64_t voxels = static_cast<int64_t>(kSx) * kSy * kSz;
  state.SetItemsProcessed(state.iterations() * voxels);
  state.SetBytesProcessed(state.iterations() * voxels * static_cast<int64_t>(sizeof(float)));
}

void BM_TransformStructuralThresholding(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  Transform t(in);
  for (auto _ : state) {
    t.StructuralThresholding(0.3, 0.8, 0.05, &out);
    benchmark::DoNotOptimize(out.data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_TransformStructuralThresholding)->Unit(benchmark::kMillisecond);

void BM_SegmentationStructural(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  Segmentation s(in, &out);
  for (auto _ : state) {
    s.SegmentateByStructuralThresholding(0.3, 0.8, 0.05);
    benchmark::DoNotOptimize(out.data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_SegmentationStructural)->Unit(benchmark::kMillisecond);

// A lower bound of 0 sends every voxel below the upper bound to the local
// test: the box mean and the neighbour count run almost everywhere.
void BM_SegmentationStructuralAllLocal(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  Segmentation s(in, &out);
  for (auto _ : state) {
    s.SegmentateByStructuralThresholding(0.0, 0.95, 0.02);
    benchmark::DoNotOptimize(out.data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_SegmentationStructuralAllLocal)->Unit(benchmark::kMillisecond);

void BM_OtsuField(benchmark::State& state) {
  DataCube* in = Stack();
  threshold t(in);
  QuietCout quiet;
  for (auto _ : state) {
    t.calcualteLokalOtsuThreshold();
    benchmark::DoNotOptimize(t.getOtsuCube()->data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_OtsuField)->Unit(benchmark::kMillisecond);

void BM_SegmentationOtsu(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  Segmentation s(in, &out);
  QuietCout quiet;
  for (auto _ : state) {
    s.SegmentateByOtsuMethod();
    benchmark::DoNotOptimize(out.data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_SegmentationOtsu)->Unit(benchmark::kMillisecond);

void BM_SegmentationGlobal(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  Segmentation s(in, &out);
  for (auto _ : state) {
    s.SegmentateByGlobalThresholding(0.3);
    benchmark::DoNotOptimize(out.data);
  }
  SetThroughput(state);
}
BENCHMARK(BM_SegmentationGlobal)->Unit(benchmark::kMillisecond);

// Growing from the cell body, speed 1 / v^5: by the time 140600 the front
// has accepted about a quarter of the stack, the ball, the tubes and the
// background around them. The accepted share is reported as a counter.
void BM_RegionGrowingIntensity(benchmark::State& state) {
  DataCube* in = Stack();
  DataCube out(*in);
  QuietCout quiet;
  int64_t accepted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    out.SetAll(0);
    state.ResumeTiming();
    RegionGrowing growing(in, &out, REGIONGROWING_INTENSITY, 140600);
    growing.SetStartPoint(128, 128, 32);
    growing.calculateRegionGrowing();
    state.PauseTiming();
    accepted = 0;
    for (int i = 0; i < out.NrOfElements(); ++i) accepted += out.data[i] == 1.0f;
    state.ResumeTiming();
  }
  state.counters["accepted_share"] =
      static_cast<double>(accepted) / (static_cast<double>(kSx) * kSy * kSz);
  state.SetItemsProcessed(state.iterations() * accepted);
}
BENCHMARK(BM_RegionGrowingIntensity)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
