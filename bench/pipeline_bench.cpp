// The reconstruction end to end on a 256 x 256 x 64 neuron-like volume (a
// ball and branching tubes, about 2 % structure): the driver stage by stage,
// with the time of each stage and the peak memory, and the reconstructor
// program itself as a user starts it. Then the reconstructor on a
// 128 x 128 x 64 volume that is half structure, where the finest compartment
// level dominates the peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "pipeline/reconstruction.h"
#include "tests/support/synthetic_neuron.h"

namespace {

const int kSx = 256, kSy = 256, kSz = 64;

std::string BenchDir() {
  static const std::string dir = MakeBenchDirectory("morphcore_bench_");
  return dir;
}

// Cell body at (128, 128, 32), six dendrites, two of them forked.
int WriteNeuronVolume(const std::string& path) {
  std::unique_ptr<DataCube> cube = NewCube(kSx, kSy, kSz);
  PaintBall(*cube, 128, 128, 32, 18);
  const Rod rods[] = {
      {128, 128, 32, 240, 128, 30, 5.5},  {128, 128, 32, 20, 120, 34, 5.5},
      {128, 128, 32, 130, 240, 28, 5.5},  {128, 128, 32, 120, 15, 36, 5.5},
      {128, 128, 32, 200, 200, 50, 5.0},  {128, 128, 32, 60, 60, 14, 5.0},
      {200, 200, 50, 240, 170, 56, 4.5},  {200, 200, 50, 180, 245, 58, 4.5},
      {60, 60, 14, 20, 70, 10, 4.5},      {60, 60, 14, 70, 20, 12, 4.5},
  };
  for (const Rod& r : rods) PaintRod(*cube, r);
  int n = 0;
  for (int i = 0; i < cube->NrOfElements(); ++i) n += cube->data[i] > 0.1f;
  cube->WriteToNIH(path.c_str());
  return n;
}

// Sends the pipeline's progress lines to /dev/null while timing.
class Quiet {
 public:
  Quiet() {
    std::cout.flush();
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::cout.flush();
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ReconstructionStages(benchmark::State& state) {
  const std::string dir = BenchDir();
  const std::string volume = dir + "/neuron.nih";
  const int structure = WriteNeuronVolume(volume);
  if (chdir(dir.c_str()) != 0) {
    state.SkipWithError("no working directory");
    return;
  }
  struct StageTime {
    const char* name;
    int (Reconstruction::*run)();
    double ms = 0;
  };
  StageTime stages[] = {
      {"Load", &Reconstruction::Load},
      {"ImageStages", nullptr},
      {"DetectTerminations", &Reconstruction::TreeGenerationDetectTerminations},
      {"CreateNervecell", &Reconstruction::TreeGenerationCreateNervecell},
      {"NeuronAsDX", nullptr},
  };
  for (auto _ : state) {
    Quiet quiet;
    Reconstruction r(Reconstruction::EmptyCallBackFunction);
    r.loadingOptions.fileType = FILETYPE_NIH;
    CopyOptionName(r.loadingOptions.fileName, "neuron.nih");
    r.treeGenerationOptions.bodyPosition[1] = 128;
    r.treeGenerationOptions.bodyPosition[2] = 128;
    r.treeGenerationOptions.bodyPosition[3] = 32;
    for (StageTime& s : stages) {
      const auto t0 = std::chrono::steady_clock::now();
      int code = 0;
      if (s.run != nullptr) {
        code = (r.*s.run)();
      } else if (std::string(s.name) == "ImageStages") {
        // Bypassed, as the reconstructor runs them.
        code = r.TransformData() | r.FirstFilter() | r.FirstSegmentation() | r.SecondFilter() |
               r.SecondSegmentation() | r.PreProcess();
      } else {
        char name[] = "neuronasdx.dx";
        code = r.WriteNeuronAsDXFile(name);
      }
      s.ms += Ms(std::chrono::steady_clock::now() - t0);
      if (code != 0) state.SkipWithError(s.name);
    }
  }
  for (StageTime& s : stages)
    state.counters[std::string(s.name) + "_ms"] = s.ms / static_cast<double>(state.iterations());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
  state.counters["structure_%"] = 100.0 * structure / (kSx * kSy * kSz);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSx * kSy * kSz);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 8ll * kSx * kSy * kSz);
}
BENCHMARK(BM_ReconstructionStages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReconstructorProgram(benchmark::State& state) {
  const std::string exe = ProgramPath("reconstructor");
  if (access(exe.c_str(), X_OK) != 0) {
    state.SkipWithError("reconstructor not built next to the benchmarks");
    return;
  }
  const std::string dir = BenchDir();
  const int structure = WriteNeuronVolume(dir + "/neuron.nih");
  long peakKb = 0;
  for (auto _ : state) {
    if (RunInDirectory(exe, {"-bx:128", "-by:128", "-bz:32", "neuron.nih"}, dir, &peakKb) != 0)
      state.SkipWithError("run failed");
  }
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.counters["structure_%"] = 100.0 * structure / (kSx * kSy * kSz);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSx * kSy * kSz);
}
BENCHMARK(BM_ReconstructorProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

// A ball and eight thick rods in the z = 32 plane filling half of the
// 128 x 128 x 64 volume; returns the number of structure voxels.
int WriteHalfStructureVolume(const std::string& path) {
  std::unique_ptr<DataCube> cube = NewCube(128, 128, 64);
  PaintBall(*cube, 64, 64, 32, 28.8);
  const Rod rods[] = {
      {64, 64, 32, 120, 64, 32, 20}, {64, 64, 32, 8, 64, 32, 20},
      {64, 64, 32, 64, 120, 32, 20}, {64, 64, 32, 64, 8, 32, 20},
      {64, 64, 32, 114, 114, 32, 20}, {64, 64, 32, 14, 14, 32, 20},
      {64, 64, 32, 114, 14, 32, 20}, {64, 64, 32, 14, 114, 32, 20},
  };
  for (const Rod& r : rods) PaintRod(*cube, r);
  int n = 0;
  for (int i = 0; i < cube->NrOfElements(); ++i) n += cube->data[i] > 0.1f;
  cube->WriteToNIH(path.c_str());
  return n;
}

// Peak resident memory of the whole program divided by the structure voxels,
// i.e. by the compartments of the finest level.
void BM_ReconstructorHalfStructure(benchmark::State& state) {
  const std::string exe = ProgramPath("reconstructor");
  if (access(exe.c_str(), X_OK) != 0) {
    state.SkipWithError("reconstructor not built next to the benchmarks");
    return;
  }
  const std::string dir = BenchDir();
  const int structure = WriteHalfStructureVolume(dir + "/half.nih");
  long peakKb = 0;
  for (auto _ : state) {
    if (RunInDirectory(exe, {"-bx:64", "-by:64", "-bz:32", "half.nih"}, dir, &peakKb) != 0)
      state.SkipWithError("run failed");
  }
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.counters["structure_%"] = 100.0 * structure / (128.0 * 128 * 64);
  state.counters["peak_bytes_per_structure_voxel"] = 1024.0 * peakKb / structure;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * structure);
}
BENCHMARK(BM_ReconstructorHalfStructure)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInDirectory(argc, argv, BenchDir); }
