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
#include "tests/support/temp_dir.h"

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

}  // namespace
