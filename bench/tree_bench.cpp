// Building, wiring and the distance fields of the finest compartment level
// on synthetic 256 x 256 x 64 neurons: a ball with tubes (about the density
// of a real stack) and a dense grid of tubes (about half a million voxels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <malloc.h>

#include "tests/support/synthetic_neuron.h"
#include "tests/tree/finest_level.h"
#include "tree/compartment_list.h"
#include "tree/multi_compartment_list.h"

namespace {

constexpr int kX = 256, kY = 256, kZ = 64;

// A tube of radius r from a to b.
void Tube(DataCube& c, double ax, double ay, double az, double bx, double by, double bz, double r) {
  const double len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (bz - az) * (bz - az));
  const int steps = static_cast<int>(len * 2) + 1;
  const int ri = static_cast<int>(std::ceil(r));
  for (int s = 0; s <= steps; ++s) {
    const double t = static_cast<double>(s) / steps;
    const double px = ax + t * (bx - ax), py = ay + t * (by - ay), pz = az + t * (bz - az);
    for (int dz = -ri; dz <= ri; ++dz)
      for (int dy = -ri; dy <= ri; ++dy)
        for (int dx = -ri; dx <= ri; ++dx) {
          const int x = static_cast<int>(std::lround(px)) + dx;
          const int y = static_cast<int>(std::lround(py)) + dy;
          const int z = static_cast<int>(std::lround(pz)) + dz;
          if (x < 0 || y < 0 || z < 0 || x >= kX || y >= kY || z >= kZ) continue;
          const double ex = x - px, ey = y - py, ez = z - pz;
          if (ex * ex + ey * ey + ez * ez <= r * r) c(x, y, z) = 1.0f;
        }
  }
}

std::unique_ptr<DataCube> Neuron() {
  auto cube = treetest::MakeCube(kX, kY, kZ, 1, 1, 2);
  PaintBall(*cube, 128, 128, 32, 18);
  // Primary dendrites with a branch each, at several heights.
  for (int k = 0; k < 10; ++k) {
    const double a = k * 2 * M_PI / 10;
    const double ex = 128 + 120 * std::cos(a), ey = 128 + 120 * std::sin(a);
    const double ez = 8 + (k * 13) % 48;
    Tube(*cube, 128, 128, 32, ex, ey, ez, 3.0);
    const double mx = 128 + 60 * std::cos(a), my = 128 + 60 * std::sin(a);
    Tube(*cube, mx, my, 32 + (ez - 32) / 2, mx + 50 * std::cos(a + 0.8), my + 50 * std::sin(a + 0.8),
         (k % 2) ? 60 : 4, 2.0);
  }
  return cube;
}

std::unique_ptr<DataCube> DenseGrid() {
  auto cube = treetest::MakeCube(kX, kY, kZ, 1, 1, 2);
  for (int z = 8; z < kZ; z += 16)
    for (int y = 8; y < kY; y += 16) Tube(*cube, 0, y, z, kX - 1, y, z, 3.0);
  for (int z = 8; z < kZ; z += 16)
    for (int x = 8; x < kX; x += 32) Tube(*cube, x, 0, z, x, kY - 1, z, 3.0);
  for (int y = 8; y < kY; y += 32)
    for (int x = 8; x < kX; x += 32) Tube(*cube, x, y, 0, x, y, kZ - 1, 3.0);
  PaintBall(*cube, 128, 128, 32, 18);
  return cube;
}

// Heap bytes in use, so a level's own footprint can be told apart; large
// blocks (the compartment slabs among them) are mapped apart from the heap.
// Slabs and connection chunks freed by an earlier level are reused, so the
// counter shows only what a level needed beyond them; the reconstructor's
// peak per structure voxel (pipeline_bench) is the footprint measure.
long HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>(m.uordblks + m.hblkhd);
}

DataCube* Shape(int which) {
  static std::unique_ptr<DataCube> neuron, dense;
  if (which == 0) {
    if (!neuron) neuron = Neuron();
    return neuron.get();
  }
  if (!dense) dense = DenseGrid();
  return dense.get();
}

Compartment* BodyOf(CompartmentList& list) {
  for (Compartment* c : list.compartments)
    if (c->start[1] == 128 && c->start[2] == 128 && c->start[3] == 32) return c;
  return nullptr;
}

// The level as the reconstruction builds it: one compartment per voxel above
// 0.1, wired to its 26 neighbours.
void BM_BuildAndWireFinestLevel(benchmark::State& state) {
  DataCube* cube = Shape(static_cast<int>(state.range(0)));
  long compartments = 0;
  double bytesPer = 0;
  // The listing the builder prints would swamp the report.
  std::ofstream sink("/dev/null");
  std::streambuf* report = std::cout.rdbuf(sink.rdbuf());
  for (auto _ : state) {
    const long before = HeapBytes();
    auto levels = std::make_unique<MultiCompartmentList>(cube);
    levels->createFinestCompartmentListFromScratch();
    const CompartmentList& list = *levels->levels.back();
    compartments = list.nrOfCompartments;
    bytesPer = static_cast<double>(HeapBytes() - before) / compartments;
    state.PauseTiming();
    levels.reset();
    state.ResumeTiming();
  }
  std::cout.rdbuf(report);
  state.SetItemsProcessed(state.iterations() * compartments);
  state.counters["compartments"] = static_cast<double>(compartments);
  state.counters["bytes_per_compartment"] = bytesPer;
}

void BM_FreeFinestLevel(benchmark::State& state) {
  DataCube* cube = Shape(static_cast<int>(state.range(0)));
  long compartments = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto list = treetest::BuildFinestLevel(cube);
    compartments = list->nrOfCompartments;
    state.ResumeTiming();
    list.reset();
  }
  state.SetItemsProcessed(state.iterations() * compartments);
}

void BM_ChamferDistances(benchmark::State& state) {
  DataCube* cube = Shape(static_cast<int>(state.range(0)));
  auto list = treetest::BuildFinestLevel(cube);
  treetest::SetBody(*list, BodyOf(*list));
  for (auto _ : state) {
    list->ResetDistancesFromBody();
    list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  }
  state.SetItemsProcessed(state.iterations() * list->nrOfCompartments);
  state.counters["compartments"] = list->nrOfCompartments;
}

void BM_ShellModel(benchmark::State& state) {
  DataCube* cube = Shape(static_cast<int>(state.range(0)));
  auto list = treetest::BuildFinestLevel(cube);
  treetest::SetBody(*list, BodyOf(*list));
  for (auto _ : state) {
    for (Compartment* c : list->compartments) {
      c->shell = 30000;
      c->shellIndex.clear();
    }
    list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
    list->CalcualteAndSetIndex_shellModel();
  }
  state.SetItemsProcessed(state.iterations() * list->nrOfCompartments);
  state.counters["maxShell"] = list->maxShell;
}

// Erasing every second compartment one by one, as a thinning pass does.
void BM_EraseHalfOfTheLevel(benchmark::State& state) {
  DataCube* cube = Shape(static_cast<int>(state.range(0)));
  long erased = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto list = treetest::BuildFinestLevel(cube);
    state.ResumeTiming();
    erased = 0;
    for (auto it = list->compartments.begin(); it != list->compartments.end();) {
      it = list->eraseElement(it);
      ++erased;
      if (it != list->compartments.end()) ++it;
    }
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * erased);
}

}  // namespace

BENCHMARK(BM_EraseHalfOfTheLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndWireFinestLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeFinestLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChamferDistances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
