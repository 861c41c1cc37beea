// The road from a stack to a model with the rule of README.md's "How to
// choose them for a stack", on synthetic stacks of both kinds (sparse: the
// background removed, dim fibres; noisy: a grey background with noise) and
// on the real stacks beside the project when they are there, as a user runs
// it: cubepack on the stack's bytes, stackwash on a noisy stack (and on a
// sparse one whose pieces stay apart), then voxsplit and reconstructor
// down the threshold sweep. Each stack reports
// how close the chosen model comes to the stack's tree (recall, precision,
// F within 3 voxels), the threshold chosen, the joined share there, the
// tries, the best F of the sweep and the time of the whole road.
//
// With --road_sweep it runs, in place of the rule, the whole grid the
// README's tables were measured on (BM_RoadSweep/<stack>, from half a
// minute to six minutes each; one process per stack with --benchmark_filter
// runs them side by side) and reports the best score with its settings,
// the best of voxsplit on the stack itself and the score of all defaults.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/program_runs.h"
#include "bench/road_stacks.h"
#include "tests/support/run_program.h"
#include "tests/support/tree_score.h"

namespace {

std::string BenchDir() {
  static const std::string dir = MakeBenchDirectory("morphcore_road_rule_bench_");
  return dir;
}

// Runs a program in `dir` with its output in `log`, at most `seconds` long
// and within `bytes` of address space (0: no limit); returns its exit
// status, -1 when it did not exit.
int RunLogged(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
              const std::string& log, unsigned seconds, rlim_t bytes) {
  long peakKb = 0;
  return RunInDirectory(exe, args, dir, &peakKb, RunLimits{log, seconds, bytes});
}

// cubepack's arguments for the stack's bytes in stack.raw, to stack.nih.
std::vector<std::string> PackArgs(const RoadStack& stack) {
  return {"-sx:" + std::to_string(stack.sx), "-sy:" + std::to_string(stack.sy),
          "-sz:" + std::to_string(stack.sz), "stack.raw", "stack.nih"};
}

// reconstructor's arguments for the segmentation, the cell body given in
// slice bz.
std::vector<std::string> ReconstructArgs(const RoadStack& stack, int bz) {
  return {"-bx:" + std::to_string(stack.body[0]), "-by:" + std::to_string(stack.body[1]),
          "-bz:" + std::to_string(bz), "segmentationresult.nih"};
}

// stackwash with the options on stack.nih in `dir`; false when it fails.
bool RunStackwash(const std::string& dir, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"-lnih"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("stack.nih");
  return RunLogged(ProgramPath("stackwash"), args, dir, "stackwash.log", 1200, 0) == 0;
}

// The structure voxels of voxsplit's last run in `dir`.
long StructureVoxels(const std::string& dir) {
  long structure = 0;
  for (char c : ReadWholeFile(dir + "/datatoshow.dat")) structure += c != 0;
  return structure;
}

// The model of reconstructor's last run in `dir` against the stack's tree.
TreeScore ScoreWrittenModel(const std::string& dir, const RoadStack& stack) {
  return ScoreModel(ReadHocSections(ReadWholeFile(dir + "/TestHocfile.hoc")), stack.tree);
}

// The first number after `key` on a line of the text, -1 without one.
long NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::atol(text.c_str() + at + key.size());
}

// The road's rule by a stack's share of zero voxels. A sparse stack goes to
// voxsplit as it is: its fibres are whole, only dim, and the filter blurs
// them. Its sweep takes the first try whose cell body's piece holds
// kJoinedShare of the structure, the one with the largest share when none
// does; when even that share stays below kApartShare, gaps part the fibres
// from the body, and the sweep runs again after one time step of the
// filter, which bridges them. A noisy stack is clipped at its dendrites'
// brightness and filtered for two time steps; its sweep stops where the
// structure more than doubles, and the try before is the model.
struct RoadRule {
  std::vector<std::string> wash;        // stackwash's options; none: the stack itself
  std::vector<std::string> bridgeWash;  // for a sparse stack whose pieces stay apart
  bool joined;  // the joined share picks the try, else the doubling
};

RoadRule RuleFor(double zeroShare) {
  if (zeroShare > 0.5) return {{}, {"-ts:1"}, true};
  return {{"-th:90", "-ts:2"}, {}, false};
}

// The rule's sweep in thousandths: 0.14 down by 0.01, by 0.005 below 0.05.
std::vector<int> RoadSteps() {
  std::vector<int> steps;
  for (int t = 140; t >= 50; t -= 10) steps.push_back(t);
  for (int t = 45; t >= 5; t -= 5) steps.push_back(t);
  return steps;
}

// The share of the structure the body's piece must hold, and the largest
// share below which the pieces are taken to be parted by gaps.
const double kJoinedShare = 0.98;
const double kApartShare = 0.9;

struct Try {
  double threshold = 0;
  long structure = 0;      // voxsplit's structure voxels
  long compartments = -1;  // "Created: N compartments"
  long joined = -1;        // "Joined to the cell body: J of N compartments"
  long ends = -1;          // "Finally detected K dendrite terminations"
  TreeScore score;
  double Share() const { return compartments > 0 && joined >= 0 ? static_cast<double>(joined) / compartments : 0; }
};

// The first try whose body's piece holds kJoinedShare of the structure;
// when none does before the flood, the one with the largest share.
size_t ChooseByJoinedShare(const std::vector<Try>& tries, bool* reached) {
  size_t best = 0;
  for (size_t i = 0; i < tries.size(); ++i) {
    if (tries[i].Share() >= kJoinedShare) {
      *reached = true;
      return i;
    }
    if (tries[i].Share() > tries[best].Share()) best = i;
  }
  *reached = false;
  return best;
}

// The try before the first that more than doubles the structure; the last
// before the flood when none does.
size_t ChooseBeforeDoubling(const std::vector<Try>& tries, bool* reached) {
  for (size_t i = 1; i < tries.size(); ++i)
    if (tries[i].structure > 2 * tries[i - 1].structure) {
      *reached = true;
      return i - 1;
    }
  *reached = false;
  return tries.size() - 1;
}

struct Sweep {
  std::vector<Try> tries;
  bool flood = false;  // it ended at a flood, not at the last step
};

// Down the sweep on `input` until the flood: a try whose structure passes
// 10 % of the stack, or one reconstructor cannot hold, is the flood and
// stops the sweep. Every try before it is reconstructed and scored, so the
// best of the sweep is known beside the rule's choice. False when voxsplit
// fails.
bool RunSweepOf(const std::string& dir, const std::string& input, const RoadStack& stack, Sweep* out) {
  const double voxels = static_cast<double>(stack.bytes.size());
  *out = Sweep{};
  for (int step : RoadSteps()) {
    char absh[32];
    std::snprintf(absh, sizeof(absh), "-absh:%.3f", step / 1000.0);
    if (RunLogged(ProgramPath("voxsplit"), {"-st:GT", absh, input}, dir, "voxsplit.log", 600, 0) != 0) return false;
    Try x;
    x.threshold = step / 1000.0;
    x.structure = StructureVoxels(dir);
    if (x.structure > 0.1 * voxels) {
      out->flood = true;
      break;
    }
    const int code = RunLogged(ProgramPath("reconstructor"), ReconstructArgs(stack, stack.body[2]), dir,
                               "reconstructor.log", 600, rlim_t{4} << 30);
    const std::string log = ReadWholeFile(dir + "/reconstructor.log");
    x.compartments = NumberAfter(log, "Created: ");
    x.joined = NumberAfter(log, "Joined to the cell body: ");
    x.ends = NumberAfter(log, "Finally detected ");
    if (x.compartments < 0) {
      out->flood = true;
      break;
    }
    if (code == 0) x.score = ScoreWrittenModel(dir, stack);
    out->tries.push_back(x);
  }
  return true;
}

// The sweep, one line a try, for the README's sweep tables.
void PrintSweep(const std::string& name, const char* input, const Sweep& s) {
  for (size_t i = 0; i < s.tries.size(); ++i) {
    const Try& x = s.tries[i];
    std::fprintf(stderr, "%s %s %.3f N=%ld growth=%+.1f%% joined=%.4f K=%ld R=%.3f P=%.3f F=%.3f\n",
                 name.c_str(), input, x.threshold, x.structure,
                 i == 0 ? 0.0 : 100.0 * (x.structure - s.tries[i - 1].structure) / s.tries[i - 1].structure,
                 x.Share(), x.ends, x.score.recall, x.score.precision, x.score.F());
  }
  std::fprintf(stderr, "%s %s %s\n", name.c_str(), input, s.flood ? "then the flood" : "no flood down to the last step");
}

// The rule's road on one stack, as a user runs it: the wash of its kind,
// the sweep, and for a sparse stack whose pieces stay apart the filter and
// a second sweep. Every try to the end of each sweep is scored, so the
// best of the sweeps is known beside the rule's choice; a user stops at
// the rule's try.
void RunRoad(benchmark::State& state, const std::string& name, const RoadStack& stack) {
  // The stacks run one after another in one directory, as a user's runs do.
  const std::string dir = BenchDir();
  if (access(ProgramPath("reconstructor").c_str(), X_OK) != 0) {
    state.SkipWithError("programs not built next to the benchmarks");
    return;
  }
  size_t zero = 0;
  for (char c : stack.bytes) zero += c == 0;
  const double voxels = static_cast<double>(stack.bytes.size());
  const RoadRule rule = RuleFor(zero / voxels);
  Sweep first, bridged;
  bool bridging = false;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bridging = false;
    WriteWholeFile(dir + "/stack.raw", stack.bytes);
    if (RunLogged(ProgramPath("cubepack"), PackArgs(stack), dir, "cubepack.log", 60, 0) != 0 ||
        (!rule.wash.empty() && !RunStackwash(dir, rule.wash))) {
      state.SkipWithError("cubepack or stackwash failed");
      return;
    }
    if (!RunSweepOf(dir, rule.wash.empty() ? "stack.nih" : "filterresult.nih", stack, &first)) {
      state.SkipWithError("voxsplit failed");
      return;
    }
    if (rule.joined && !first.tries.empty()) {
      bool reached = false;
      const size_t at = ChooseByJoinedShare(first.tries, &reached);
      if (!reached && first.tries[at].Share() < kApartShare) {
        bridging = true;
        if (!RunStackwash(dir, rule.bridgeWash) || !RunSweepOf(dir, "filterresult.nih", stack, &bridged)) {
          state.SkipWithError("stackwash or voxsplit failed");
          return;
        }
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
  }
  PrintSweep(name, rule.wash.empty() ? "itself" : "filtered", first);
  if (bridging) PrintSweep(name, "bridged", bridged);
  const Sweep& used = bridging ? bridged : first;
  if (used.tries.empty()) {
    state.SkipWithError("no try before the flood");
    return;
  }
  bool reached = false;
  const size_t at = rule.joined ? ChooseByJoinedShare(used.tries, &reached) : ChooseBeforeDoubling(used.tries, &reached);
  const Try& chosen = used.tries[at];
  const Try* best = &chosen;
  bool bestOnItself = false;  // in the first sweep of a bridged stack
  for (const Try& x : used.tries)
    if (x.score.F() > best->score.F()) best = &x;
  if (bridging)
    for (const Try& x : first.tries)
      if (x.score.F() > best->score.F()) {
        best = &x;
        bestOnItself = true;
      }
  state.counters["recall"] = chosen.score.recall;
  state.counters["precision"] = chosen.score.precision;
  state.counters["F"] = chosen.score.F();
  state.counters["absh"] = chosen.threshold;
  state.counters["joined"] = chosen.Share();
  state.counters["reached"] = reached;
  state.counters["bridged"] = bridging;
  state.counters["structure"] = static_cast<double>(chosen.structure);
  state.counters["ends"] = static_cast<double>(chosen.ends);
  // The runs of voxsplit a user makes: to the chosen try, to the doubling
  // try after it, or to the end of a sweep whose rule is not met.
  const size_t whole = used.tries.size() + (used.flood ? 1 : 0);
  size_t runs = !reached ? whole : rule.joined ? at + 1 : at + 2;
  if (bridging) runs += first.tries.size() + (first.flood ? 1 : 0);
  state.counters["tries"] = static_cast<double>(runs);
  state.counters["best_F"] = best->score.F();
  state.counters["zero_share"] = zero / voxels;
  char label[96];
  std::snprintf(label, sizeof(label), "best of the sweep%s at -absh:%.3f",
                bridging ? (bestOnItself ? "s: on the stack itself," : "s: filtered,") : "", best->threshold);
  state.SetLabel(label);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * voxels));
}

struct Wash {
  const char* name;
  std::vector<std::string> args;
  bool none;  // voxsplit on the stack itself
};

const std::vector<Wash> kSparseWashes = {
    {"none", {}, true},
    {"defaults", {}, false},
    {"-ts:2", {"-ts:2"}, false},
    {"-ts:1", {"-ts:1"}, false},
    {"-th:60 -ts:2", {"-th:60", "-ts:2"}, false},
    {"-th:100 -ts:2", {"-th:100", "-ts:2"}, false},
    {"-th:60 -ts:1", {"-th:60", "-ts:1"}, false},
    {"-is:5 -ts:2", {"-is:5", "-ts:2"}, false},
    {"-tl:20 -th:100 -ts:2", {"-tl:20", "-th:100", "-ts:2"}, false},
};

const std::vector<Wash> kNoisyWashes = {
    {"none", {}, true},
    {"defaults", {}, false},
    {"-ts:2", {"-ts:2"}, false},
    {"-th:90 -ts:2", {"-th:90", "-ts:2"}, false},
    {"-th:90 -ts:1", {"-th:90", "-ts:1"}, false},
    {"-th:60 -ts:2", {"-th:60", "-ts:2"}, false},
    {"-th:120 -ts:2", {"-th:120", "-ts:2"}, false},
    {"-is:5 -ts:2", {"-is:5", "-ts:2"}, false},
    {"-tl:60 -th:90 -ts:2", {"-tl:60", "-th:90", "-ts:2"}, false},
};

const char* const kGlobalThresholds[] = {"0.3",  "0.25", "0.2",   "0.17", "0.14",  "0.12",
                                         "0.1",  "0.09", "0.08",  "0.07", "0.06",  "0.05",
                                         "0.045", "0.04", "0.035", "0.03", "0.025", "0.02",
                                         "0.015", "0.01"};

// -absl, -absh, -eps; the first is voxsplit's default.
const char* const kStructural[][3] = {
    {"0.02", "0.3", "0.01"}, {"0.01", "0.1", "0.01"}, {"0.03", "0.1", "0.01"},
    {"0.05", "0.1", "0.01"}, {"0.06", "0.1", "0.01"}, {"0.02", "0.2", "0.01"},
    {"0.05", "0.2", "0.01"}, {"0.02", "0.1", "0.005"}, {"0.02", "0.1", "0.02"},
};

struct SweepRun {
  bool flood = false;     // too much structure to reconstruct, or a failed run
  bool scored = false;
  TreeScore score;
};

// voxsplit with `split` on `input`, then reconstructor unless the structure
// passes 1.5 million voxels (600 MB and more): such a flood is recorded, not
// run. `bz` is the cell body's slice to give.
SweepRun RunSplit(const std::string& dir, const std::vector<std::string>& split,
                  const std::string& input, const RoadStack& stack, int bz, double voxels) {
  SweepRun r;
  std::vector<std::string> args = split;
  args.push_back(input);
  if (RunLogged(ProgramPath("voxsplit"), args, dir, "voxsplit.log", 600, 0) != 0) {
    r.flood = true;
    return r;
  }
  const long structure = StructureVoxels(dir);
  if (structure > 1500000) {
    r.flood = true;
    return r;
  }
  const int code = RunLogged(ProgramPath("reconstructor"), ReconstructArgs(stack, bz), dir,
                             "reconstructor.log", 150, rlim_t{4} << 30);
  r.flood = code != 0 || structure > 0.05 * voxels;
  if (code == 0) {
    r.scored = true;
    r.score = ScoreWrittenModel(dir, stack);
  }
  return r;
}

// Every wash of the stack's kind, each followed by -st:GT from 0.3 down
// until two floods in a row, the -st:LMV settings and -st:OTSU. -st:LMV
// leaves three voxels at each face background, so a body at the first
// slice is given three slices in for it.
void RunSweep(benchmark::State& state, const RoadStack& stack) {
  const std::string dir = BenchDir();
  if (access(ProgramPath("reconstructor").c_str(), X_OK) != 0) {
    state.SkipWithError("programs not built next to the benchmarks");
    return;
  }
  const double voxels = static_cast<double>(stack.bytes.size());
  size_t zero = 0;
  for (char c : stack.bytes) zero += c == 0;
  const int lmvBz = stack.body[2] < 3 ? 3 : stack.body[2];
  TreeScore best, itself, defaults;
  std::string bestWith, itselfWith;
  int runs = 0;
  auto note = [&](const Wash& w, const std::string& split, const SweepRun& r) {
    ++runs;
    if (!r.scored) return;
    const std::string with = std::string(w.name) + ", " + split;
    if (r.score.F() > best.F()) {
      best = r.score;
      bestWith = with;
    }
    if (w.none && r.score.F() > itself.F()) {
      itself = r.score;
      itselfWith = split;
    }
  };
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    WriteWholeFile(dir + "/stack.raw", stack.bytes);
    if (RunLogged(ProgramPath("cubepack"), PackArgs(stack), dir, "cubepack.log", 60, 0) != 0) {
      state.SkipWithError("cubepack failed");
      return;
    }
    for (const Wash& w : zero > 0.5 * voxels ? kSparseWashes : kNoisyWashes) {
      std::string input = "stack.nih";
      if (!w.none) {
        if (!RunStackwash(dir, w.args)) {
          state.SkipWithError("stackwash failed");
          return;
        }
        input = "filterresult.nih";
      }
      int floods = 0;
      for (const char* t : kGlobalThresholds) {
        const std::vector<std::string> split = {"-st:GT", std::string("-absh:") + t};
        const SweepRun r = RunSplit(dir, split, input, stack, stack.body[2], voxels);
        note(w, split[0] + " " + split[1], r);
        floods = r.flood ? floods + 1 : 0;
        if (floods == 2) break;
      }
      for (const auto& lmv : kStructural) {
        const std::vector<std::string> split = {"-st:LMV", std::string("-absl:") + lmv[0],
                                                std::string("-absh:") + lmv[1], std::string("-eps:") + lmv[2]};
        const SweepRun r = RunSplit(dir, split, input, stack, lmvBz, voxels);
        note(w, split[0] + " " + split[1] + " " + split[2] + " " + split[3], r);
        if (std::string(w.name) == "defaults" && &lmv == &kStructural[0] && r.scored) defaults = r.score;
      }
      note(w, "-st:OTSU", RunSplit(dir, {"-st:OTSU"}, input, stack, stack.body[2], voxels));
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
  }
  state.counters["best_F"] = best.F();
  state.counters["best_recall"] = best.recall;
  state.counters["best_precision"] = best.precision;
  state.counters["itself_F"] = itself.F();
  state.counters["defaults_F"] = defaults.F();
  state.counters["runs"] = runs;
  state.SetLabel("best with " + bestWith + "; on the stack itself with " + itselfWith);
}

}  // namespace

int main(int argc, char** argv) {
  // --road_sweep: the grid of the README's tables in place of the rule.
  bool sweep = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--road_sweep")
      sweep = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // Each stack is made when its benchmark runs; a real stack whose folder
  // is not there is left out.
  std::vector<std::pair<std::string, std::function<bool(RoadStack*)>>> stacks;
  for (const RoadStackSpec& spec : kRoadStacks)
    stacks.push_back({spec.name, [spec](RoadStack* s) {
                        *s = MakeRoadStack(spec);
                        return true;
                      }});
  for (const RealStackSpec& spec : kRealStacks)
    if (access((std::string(ROAD_REAL_STACKS) + "/" + spec.file).c_str(), R_OK) == 0)
      stacks.push_back({spec.name, [spec](RoadStack* s) {
                          return MakeRealStack(spec, ROAD_REAL_STACKS, BenchDir(), s);
                        }});
  for (const auto& [name, make] : stacks) {
    const std::string n = name;
    const auto m = make;
    benchmark::RegisterBenchmark((std::string(sweep ? "BM_RoadSweep/" : "BM_Road/") + name).c_str(),
                                 [n, m, sweep](benchmark::State& s) {
                                   RoadStack stack;
                                   if (!m(&stack)) {
                                     s.SkipWithError("the stack could not be read");
                                     return;
                                   }
                                   if (sweep)
                                     RunSweep(s, stack);
                                   else
                                     RunRoad(s, n, stack);
                                 })
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseManualTime();
  }
  return RunBenchmarksInDirectory(argc, argv, BenchDir);
}
