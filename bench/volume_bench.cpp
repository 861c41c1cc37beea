// Volume file throughput: NIH write and read of a 256 x 256 x 64 cube, next
// to a plain write and read of the same number of bytes (the disk's speed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/new_cube.h"
#include "volume/datacube.h"

namespace {

const int kSx = 256, kSy = 256, kSz = 64;
// All four benchmarks report this figure, so their rates compare directly: 256 x 256 x 64 is
// 4,194,304 voxels, and at 8 bytes each plus 52 that makes 33,554,484 bytes.
const size_t kFileBytes = 52 + 8ull * kSx * kSy * kSz;

// The process id keeps two runs started together from sharing a file; the leaf keeps the
// benchmarks of one run apart.
std::string BenchPath(const char* leaf) {
  return "/tmp/morphcore_bench_" + std::to_string(getpid()) + "_" + leaf;
}

void MakeCube(DataCube& cube) {
  // Sizing comes first because the element count read next bounds the fill loop.
  SizeCube(cube, kSx, kSy, kSz);
  const int n = cube.NrOfElements();
  for (int i = 0; i < n; ++i) cube(i) = static_cast<float>((i * 7919) % 1000) / 1000.0f;
}

void BM_NihWrite(benchmark::State& state) {
  DataCube cube(3);
  MakeCube(cube);
  const std::string path = BenchPath("w.nih");
  // Each iteration writes the same path again, so one remove after the loop is enough; filling the
  // cube stays outside the timing.
  for (auto _ : state) benchmark::DoNotOptimize(cube.WriteToNIH(path.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_NihWrite)->Unit(benchmark::kMillisecond);

void BM_NihRead(benchmark::State& state) {
  DataCube cube(3);
  MakeCube(cube);
  const std::string path = BenchPath("r.nih");
  cube.WriteToNIH(path.c_str());
  DataCube back(3);
  // The reader prints its header lines; keep them out of the figures.
  std::streambuf* old = std::cout.rdbuf(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(back.ReadFromNIH(path.c_str()));
  // The null buffer put cout into the bad state; installing the old buffer also clears that state,
  // so text printed after this benchmark appears again.
  std::cout.rdbuf(old);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_NihRead)->Unit(benchmark::kMillisecond);

void BM_PlainWriteSameBytes(benchmark::State& state) {
  std::vector<char> bytes(kFileBytes, 1);
  const std::string path = BenchPath("p.bin");
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing inside the loop counts the flush of stdio's buffer as part of the write.
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_PlainReadSameBytes(benchmark::State& state) {
  // Serves first as the content of the file, then as the target of each read.
  std::vector<char> bytes(kFileBytes, 1);
  const std::string path = BenchPath("q.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    FILE* g = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), g));
    std::fclose(g);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
