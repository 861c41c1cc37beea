// Thinning of the finest compartment level of a synthetic neuron: a cell-body
// ball with tubes of radius 2.5 to 4 branching from it in a 256 x 256 x 64 cube.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "tests/support/synthetic_neuron.h"
#include "tests/tree/tree_fixtures.h"
#include "tree/compartment.h"
#include "tree/multi_compartment_list.h"
#include "tree/skeletonization.h"
#include "volume/datacube.h"

namespace {

const int kSx = 256, kSy = 256, kSz = 64;

// Ball at (128, 128, 32) of radius 16, three primary dendrites of radius 4
// each forking once into branches of radius 2.5; the branch ends are the
// terminations.
const Rod kSegments[] = {
    {128, 128, 32, 200, 128, 32, 4.0},  {200, 128, 32, 245, 90, 20, 2.5},
    {200, 128, 32, 245, 170, 44, 2.5},  {128, 128, 32, 70, 60, 32, 4.0},
    {70, 60, 32, 15, 40, 50, 2.5},      {70, 60, 32, 60, 10, 15, 2.5},
    {128, 128, 32, 90, 210, 36, 4.0},   {90, 210, 36, 30, 240, 30, 2.5},
    {90, 210, 36, 150, 245, 40, 2.5},
};

std::unique_ptr<DataCube> NeuronCube() {
  std::unique_ptr<DataCube> cube = NewCube(kSx, kSy, kSz);
  PaintBall(*cube, 128, 128, 32, 16);
  for (const Rod& s : kSegments) PaintRod(*cube, s);
  return cube;
}

void BM_ThinNeuron(benchmark::State& state) {
  auto cube = NeuronCube();
  // The progress lines of the graph would swamp the report.
  std::ofstream sink("/dev/null");
  std::streambuf* report = std::cout.rdbuf(sink.rdbuf());
  int64_t compartments = 0;
  int64_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<MultiCompartmentList>(cube.get());
    m->createFinestCompartmentListFromScratch();
    Vector<int> body(3);
    body[1] = 128;
    body[2] = 128;
    body[3] = 32;
    m->SetBodyDirectFromFinestList(body);
    CompartmentList& list = *m->Finest();
    for (const Rod& s : kSegments) {
      Compartment* c = CompartmentAt(list, static_cast<int>(s.x1), static_cast<int>(s.y1),
                                     static_cast<int>(s.z1));
      if (c != nullptr && s.radius < 3.0) c->flags |= ENDPOINT;
    }
    compartments += list.nrOfCompartments;
    state.ResumeTiming();
    m->ExtractSkeleton2();
    benchmark::DoNotOptimize(list.nrOfCompartments);
    left = list.nrOfCompartments;
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  std::cout.rdbuf(report);
  state.SetItemsProcessed(compartments);
  state.counters["voxels"] = static_cast<double>(compartments) / static_cast<double>(state.iterations());
  state.counters["skeleton"] = static_cast<double>(left);
}
BENCHMARK(BM_ThinNeuron)->Unit(benchmark::kMillisecond);

// Building the template set, once per thinning run.
void BM_BuildTemplates26(benchmark::State& state) {
  for (auto _ : state) {
    Skeletonization s(26);
    benchmark::DoNotOptimize(s.templates.size());
  }
  state.SetItemsProcessed(state.iterations() * 22 * 3072);
}
BENCHMARK(BM_BuildTemplates26)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
