// The road from a microscope stack to a model, program by program, on a
// 256 x 256 x 64 noisy neuron: stackwash (load, clip, diffusion filter),
// voxsplit on its result and reconstructor on voxsplit's, each timed as a
// user starts it, with its peak memory.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "tests/support/noisy_neuron.h"

namespace {

const int kSx = 256, kSy = 256, kSz = 64;
const double kVoxels = static_cast<double>(kSx) * kSy * kSz;

std::string BenchDir() {
  static const std::string dir = MakeBenchDirectory("morphcore_road_bench_");
  return dir;
}

// Cell body at (128, 128, 32); dendrites one to four voxels thick with gaps.
void WriteStack(const std::string& path) {
  NoisyNeuron n{kSx, kSy, kSz, {128, 128, 32}, 14, {}, {0.3, 0.6, 0.8}, 2,
                0.12f, 0.45f, 0.1f, 11};
  n.dendrites = {
      {128, 128, 32, 245, 128, 30, 2.0}, {128, 128, 32, 10, 120, 34, 1.5},
      {128, 128, 32, 130, 245, 28, 1.0}, {128, 128, 32, 120, 10, 36, 0.6},
      {128, 128, 32, 220, 220, 50, 1.0}, {128, 128, 32, 40, 40, 14, 0.8},
  };
  PaintNoisyNeuron(n)->WriteToNIH(path.c_str());
}

void TimeProgram(benchmark::State& state, const char* name, const std::vector<std::string>& args,
                 const char* needs) {
  const std::string exe = ProgramPath(name);
  if (access(exe.c_str(), X_OK) != 0) {
    state.SkipWithError("program not built next to the benchmarks");
    return;
  }
  if (access((BenchDir() + "/" + needs).c_str(), F_OK) != 0) {
    state.SkipWithError("the previous program's result is missing");
    return;
  }
  long peakKb = 0;
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (RunInDirectory(exe, args, BenchDir(), &peakKb) != 0) state.SkipWithError("run failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms += 1000 * s;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_voxel"] = ms * 1e6 / runs / kVoxels;
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSx * kSy * kSz);
}

void BM_Stackwash(benchmark::State& state) {
  WriteStack(BenchDir() + "/stack.nih");
  // Default filter: integration size 10, four time steps.
  TimeProgram(state, "stackwash", {"-lnih", "stack.nih"}, "stack.nih");
}
BENCHMARK(BM_Stackwash)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Voxsplit(benchmark::State& state) {
  TimeProgram(state, "voxsplit", {"-st:LMV", "filterresult.nih"}, "filterresult.nih");
}
BENCHMARK(BM_Voxsplit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Reconstructor(benchmark::State& state) {
  TimeProgram(state, "reconstructor", {"-bx:128", "-by:128", "-bz:32", "segmentationresult.nih"},
              "segmentationresult.nih");
}
BENCHMARK(BM_Reconstructor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInDirectory(argc, argv, BenchDir); }
