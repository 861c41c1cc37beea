#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/neuron_query.h"
#include "tests/support/noisy_neuron.h"
#include "tests/support/run_program.h"
#include "tests/support/sparse_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_score.h"

namespace {

struct Point {
  double x, y, z;
};

// Every 3-D point of every section of the model NEURON builds from the file.
std::vector<Point> ModelPoints(const std::string& dir, std::string* errors, int* sections) {
  const std::string query =
      "\nforall { print \"SECTION\"  for i=0,n3d()-1 { print \"P \", x3d(i), \" \", y3d(i), "
      "\" \", z3d(i) } }\n";
  *sections = 0;
  std::vector<Point> points;
  QueryNeuron(ReadWholeFile(dir + "/TestHocfile.hoc"), query, dir, errors,
              [&](const std::string& tag, std::istringstream& words) {
                if (tag == "SECTION") ++*sections;
                if (tag != "P") return;
                Point p{};
                words >> p.x >> p.y >> p.z;
                points.push_back(p);
              });
  return points;
}

// The nearest model point to a voxel's centre.
double Reach(const std::vector<Point>& points, double x, double y, double z) {
  double best = 1e30;
  for (const Point& p : points)
    best = std::fmin(best, std::sqrt((p.x - x - 0.5) * (p.x - x - 0.5) +
                                     (p.y - y - 0.5) * (p.y - y - 0.5) +
                                     (p.z - z - 0.5) * (p.z - z - 0.5)));
  return best;
}

struct RoadCase {
  const char* method;
  std::vector<std::string> voxsplit;
  bool reachesEveryEnd;
};

// A noisy stack with faint, broken dendrites one to three voxels thick, run
// through the programs a user runs on it: filter, segment, reconstruct.
TEST(StackRoad, NoisyNeuronBecomesAModelNeuronLoads) {
  const NoisyNeuron neuron = SmallNoisyNeuron();
  const std::string dir = TestDir();
  ASSERT_EQ(PaintNoisyNeuron(neuron)->WriteToNIH((dir + "/stack.nih").c_str()), 0);
  // The default filter smooths the thin dendrites away; clipped at the
  // dendrites' brightness and filtered for two steps they stay connected.
  const RunResult wash = RunProgram(STACKWASH_PATH, {"-lnih", "-th:90", "-ts:2", "stack.nih"}, dir);
  ASSERT_EQ(wash.status, 0) << wash.out;

  const RoadCase cases[] = {
      {"global", {"-st:GT", "-absh:0.08"}, true},
      {"structural", {"-st:LMV"}, false},
      {"local Otsu", {"-st:OTSU"}, false},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.method);
    const std::string run = dir + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    WriteWholeFile(run + "/filterresult.nih", ReadWholeFile(dir + "/filterresult.nih"));
    std::vector<std::string> args = c.voxsplit;
    args.push_back("filterresult.nih");
    const RunResult split = RunProgram(VOXSPLIT_PATH, args, run);
    ASSERT_EQ(split.status, 0) << split.out;
    const RunResult model =
        RunProgram(RECONSTRUCTOR_PATH, {"-bx:48", "-by:48", "-bz:8", "segmentationresult.nih"}, run);
    ASSERT_EQ(model.status, 0) << model.out;

    std::string errors;
    int sections = 0;
    const std::vector<Point> points = ModelPoints(run, &errors, &sections);
    EXPECT_EQ(errors, "");
    EXPECT_GE(sections, 1);
    EXPECT_LT(Reach(points, neuron.body[0], neuron.body[1], neuron.body[2]), neuron.bodyRadius);
    if (!c.reachesEveryEnd) continue;
    for (const Rod& d : neuron.dendrites) {
      SCOPED_TRACE(d.x1 + d.y1);
      EXPECT_LT(Reach(points, d.x1, d.y1, d.z1), 4.0);
    }
  }
}

TrueTree FlippedInY(TrueTree t, int sy) {
  t.body[1] = sy - 1 - t.body[1];
  for (auto& f : t.fibres)
    for (TreePoint& p : f) p.y = sy - 1 - p.y;
  return t;
}

// A stack with the background removed, as its user has it (bytes for
// cubepack), through the road: dim fibres go to voxsplit as they are, at
// the threshold the sweep's rule picks on them; fibres broken by gaps are
// filtered for one time step first, which bridges the gaps. The model
// covers the tree, lies on it where the stack has it (not flipped in y)
// and loads into NEURON.
TEST(StackRoad, SparseStackFollowsTheTreeItWasPaintedFrom) {
  struct SparseCase {
    const char* name;
    SparseNeuronOptions options;
    bool filter;       // stackwash -ts:1 before voxsplit
    const char* absh;  // voxsplit -st:GT's threshold
    double recall, precision;  // at least
  };
  // No setting of the road's options takes the broken second stack's
  // recall above 0.86 (measured over the sweep of the road's options).
  const SparseCase cases[] = {
      {"dim fibres, body inside", {100, 100, 30, 1, false}, false, "-absh:0.08", 0.95, 0.95},
      {"broken fibres, body inside", {100, 100, 30, 1, false, SparseFibres::kBroken}, true, "-absh:0.05", 0.95, 0.95},
      {"broken fibres, body at the first slice", {100, 100, 30, 2, true, SparseFibres::kBroken}, true, "-absh:0.05", 0.8, 0.95},
  };
  for (const SparseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SparseNeuron neuron = MakeSparseNeuron(c.options);
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteWholeFile(dir + "/stack.raw", neuron.CubepackBytes());
    std::vector<std::string> pack = neuron.SizeArgs();
    pack.insert(pack.end(), {"stack.raw", "stack.nih"});
    ASSERT_EQ(RunProgram(CUBEPACK_PATH, pack, dir).status, 0);
    if (c.filter) {
      const RunResult wash = RunProgram(STACKWASH_PATH, {"-lnih", "-ts:1", "stack.nih"}, dir);
      ASSERT_EQ(wash.status, 0) << wash.out;
    }
    const RunResult split =
        RunProgram(VOXSPLIT_PATH, {"-st:GT", c.absh, c.filter ? "filterresult.nih" : "stack.nih"}, dir);
    ASSERT_EQ(split.status, 0) << split.out;
    std::vector<std::string> body = neuron.BodyArgs();
    body.push_back("segmentationresult.nih");
    const RunResult model = RunProgram(RECONSTRUCTOR_PATH, body, dir);
    ASSERT_EQ(model.status, 0) << model.out;

    const std::string hoc = ReadWholeFile(dir + "/TestHocfile.hoc");
    const std::vector<HocSection> sections = ReadHocSections(hoc);
    const TreeScore score = ScoreModel(sections, neuron.tree);
    EXPECT_GE(score.recall, c.recall);
    EXPECT_GE(score.precision, c.precision);
    const TreeScore flipped = ScoreModel(sections, FlippedInY(neuron.tree, neuron.sy));
    EXPECT_LT(flipped.recall, 0.5);

    std::string errors;
    int loaded = 0;
    const std::vector<Point> points = ModelPoints(dir, &errors, &loaded);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(loaded, static_cast<int>(sections.size()));
    size_t written = 0;
    for (const HocSection& s : sections) written += s.points.size();
    EXPECT_EQ(points.size(), written);
  }
}

}  // namespace
