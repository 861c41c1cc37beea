#include "tests/support/tree_score.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/neuron_query.h"
#include "tests/support/sparse_neuron.h"
#include "tests/support/temp_dir.h"

namespace {

TrueTree SmallTree() { return MakeSparseNeuron({100, 100, 30, 3, false}).tree; }

TrueTree Moved(TrueTree t, double dx, double dy, double dz) {
  for (auto& f : t.fibres)
    for (TreePoint& p : f) {
      p.x += dx;
      p.y += dy;
      p.z += dz;
    }
  return t;
}

// The share of a tree's centre lines that lies outside its cell body and
// within the first `keep` points of each fibre (they lie a voxel apart).
double ShareOutsideBody(const TrueTree& t, double keep(size_t)) {
  double all = 0, kept = 0;
  for (const auto& f : t.fibres)
    for (size_t i = 0; i < f.size(); ++i) {
      const double dx = f[i].x - t.body[0], dy = f[i].y - t.body[1], dz = f[i].z - t.body[2];
      if (dx * dx + dy * dy + dz * dz <= t.bodyRadius * t.bodyRadius) continue;
      all += 1;
      if (i < keep(f.size())) kept += 1;
    }
  return kept / all;
}

TEST(TreeScore, TheTrueTreeItselfScoresOneAndOne) {
  const TrueTree t = SmallTree();
  const TreeScore s = ScoreModel(ReadHocSections(HocOfLines(t)), t);
  EXPECT_DOUBLE_EQ(s.recall, 1.0);
  EXPECT_DOUBLE_EQ(s.precision, 1.0);
  EXPECT_DOUBLE_EQ(s.F(), 1.0);
}

TEST(TreeScore, AShiftWithinReachKeepsTheScoreAndOneBeyondDropsIt) {
  struct ShiftCase {
    const char* name;
    double dx, dy, dz;
    double lowest, highest;  // recall and precision both in this range
  };
  const ShiftCase cases[] = {
      {"none", 0, 0, 0, 1.0, 1.0},
      {"2.9 in x", 2.9, 0, 0, 1.0, 1.0},
      {"2 in x and 2 in z", 2, 0, 2, 1.0, 1.0},
      {"5 in z", 0, 0, 5, 0.0, 0.35},
      {"4 in x, y and z", 4, 4, 4, 0.0, 0.5},
      {"8 in z", 0, 0, 8, 0.0, 0.35},
  };
  const TrueTree t = SmallTree();
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TreeScore s = ScoreModel(ReadHocSections(HocOfLines(Moved(t, c.dx, c.dy, c.dz))), t);
    EXPECT_GE(s.recall, c.lowest);
    EXPECT_LE(s.recall, c.highest);
    EXPECT_GE(s.precision, c.lowest);
    EXPECT_LE(s.precision, c.highest);
  }
}

// Half of every fibre kept: the recall is the share kept and the reach
// beyond each cut end; all of the model lies on the tree.
TEST(TreeScore, ATruncatedModelLosesRecallNotPrecision) {
  const TrueTree t = SmallTree();
  TrueTree half = t;
  for (auto& f : half.fibres) f.resize(f.size() / 2);
  const TreeScore s = ScoreModel(ReadHocSections(HocOfLines(half)), t);
  const double expected = ShareOutsideBody(t, [](size_t n) { return n / 2 + 3.0; });
  EXPECT_NEAR(s.recall, expected, 0.05);
  EXPECT_LT(s.recall, 0.75);
  EXPECT_DOUBLE_EQ(s.precision, 1.0);
}

// A straight fibre of 60 voxels and a model of its two ends only: the model
// is sampled along its section, not at its points.
TEST(TreeScore, ModelSectionsCountAlongTheirLengthNotAtTheirPointsOnly) {
  TrueTree t{{10, 10, 5}, 3, {{}}};
  for (int i = 0; i <= 60; ++i) t.fibres[0].push_back({10.0 + i, 10, 5, 1});
  TrueTree ends = t;
  ends.fibres[0] = {t.fibres[0].front(), t.fibres[0].back()};
  const TreeScore s = ScoreModel(ReadHocSections(HocOfLines(ends)), t);
  EXPECT_DOUBLE_EQ(s.recall, 1.0);
  EXPECT_DOUBLE_EQ(s.precision, 1.0);

  // A model that runs on past the tree's end by 30 voxels.
  TrueTree longer = ends;
  longer.fibres[0].back().x += 30;
  const TreeScore l = ScoreModel(ReadHocSections(HocOfLines(longer)), t);
  EXPECT_DOUBLE_EQ(l.recall, 1.0);
  EXPECT_NEAR(l.precision, 63.0 / 90.0, 0.02);
}

// A fibre drawn from the centre of a cell body of radius 8 and a model
// whose dendrite starts at the body's rim, as a model's sections leave the
// body: the centre line inside the body is no tree to find, so the model
// reaches all of it.
TEST(TreeScore, TheTreeInsideTheCellBodyIsLeftOutOfRecall) {
  TrueTree t{{20, 20, 10}, 8, {{}}};
  for (int i = 0; i <= 60; ++i) t.fibres[0].push_back({20.0 + i, 20, 10, 1});
  TrueTree fromRim = t;
  fromRim.fibres[0].erase(fromRim.fibres[0].begin(), fromRim.fibres[0].begin() + 8);
  const TreeScore s = ScoreModel(ReadHocSections(HocOfLines(fromRim)), t);
  EXPECT_DOUBLE_EQ(s.recall, 1.0);
  EXPECT_DOUBLE_EQ(s.precision, 1.0);
}

// reconstructor writes a voxel's centre at index + 0.5: with a reach of a
// third of a voxel the tree itself is found only where that is taken off.
TEST(TreeScore, WrittenPositionsLoseTheirHalfVoxel) {
  const TrueTree t = SmallTree();
  const std::vector<HocSection> model = ReadHocSections(HocOfLines(t));
  const TreeScore s = ScoreModel(model, t, 0.3);
  EXPECT_DOUBLE_EQ(s.recall, 1.0);
  EXPECT_DOUBLE_EQ(s.precision, 1.0);
  ASSERT_FALSE(model.empty());
  ASSERT_FALSE(model[1].points.empty());
  EXPECT_NEAR(model[1].points[0].x, t.fibres[0][0].x + 0.5, 1e-3);
}

TEST(TreeScore, PositionsAreReadInSpacingUnits) {
  const TrueTree t = SmallTree();
  const std::vector<HocSection> model = ReadHocSections(HocOfLines(t, 2.0));
  const TreeScore right = ScoreModel(model, t, 3.0, 2.0);
  EXPECT_DOUBLE_EQ(right.recall, 1.0);
  EXPECT_DOUBLE_EQ(right.precision, 1.0);
  const TreeScore wrong = ScoreModel(model, t, 3.0, 1.0);
  EXPECT_LT(wrong.recall, 0.5);
}

TEST(TreeScore, NoModelScoresZero) {
  const TrueTree t = SmallTree();
  const TreeScore s = ScoreModel(ReadHocSections("/* Error no CELLBODY but proximal=0 */\n"), t);
  EXPECT_EQ(s.recall, 0.0);
  EXPECT_EQ(s.precision, 0.0);
  EXPECT_EQ(s.F(), 0.0);
}

// The layout the scorer reads is one NEURON loads: the same sections and
// points come back from nrniv.
TEST(TreeScore, NeuronLoadsTheLinesAsTheScorerReadsThem) {
  const TrueTree t = SmallTree();
  const std::string hoc = HocOfLines(t);
  const std::vector<HocSection> read = ReadHocSections(hoc);
  std::vector<std::vector<TreePoint>> loaded;
  std::string errors;
  QueryNeuron(hoc,
              "\nforall { print \"SECTION\"  for i=0,n3d()-1 { print \"P \", x3d(i), \" \", "
              "y3d(i), \" \", z3d(i), \" \", diam3d(i) } }\n",
              TestDir(), &errors, [&](const std::string& tag, std::istringstream& words) {
                if (tag == "SECTION") loaded.emplace_back();
                if (tag != "P" || loaded.empty()) return;
                TreePoint p{};
                words >> p.x >> p.y >> p.z >> p.r;
                loaded.back().push_back(p);
              });
  EXPECT_EQ(errors, "");
  ASSERT_EQ(loaded.size(), read.size());
  ASSERT_EQ(read.size(), t.fibres.size() + 1);
  for (size_t s = 0; s < read.size(); ++s) {
    SCOPED_TRACE(read[s].name);
    ASSERT_EQ(loaded[s].size(), read[s].points.size());
    for (size_t i = 0; i < loaded[s].size(); ++i) {
      EXPECT_NEAR(loaded[s][i].x, read[s].points[i].x, 1e-3);
      EXPECT_NEAR(loaded[s][i].y, read[s].points[i].y, 1e-3);
      EXPECT_NEAR(loaded[s][i].z, read[s].points[i].z, 1e-3);
      EXPECT_NEAR(loaded[s][i].r, read[s].points[i].r, 1e-3);
    }
  }
}

}  // namespace
