/*
 * Tests the region growing, which spreads from a seed by repeatedly taking the trial point of
 * least arrival time, marking it 1 in the output and giving times to its face neighbours. Grow
 * runs SetStartPoint and then calculateRegionGrowing, in that order, and keeps the printed lines,
 * whose counts show how many points were taken. The main test replays random cubes with
 * GrowWithSortedList and demands equal outputs and states; the others pin limits, ties, refused
 * input and the entry through Segmentation. In the state cube -2 means untouched, 0 the fresh seed
 * and a positive value an arrival time.
 */
#include "segmentation/region_growing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "segmentation/segmentation.h"
#include "tests/support/cubes.h"
#include "tests/support/working_dir.h"

namespace {

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

int Ones(const DataCube& c) {
  int n = 0;
  for (int i = 0; i < c.NrOfElements(); ++i) n += c.data[i] == 1.0f;
  return n;
}

// The growing as a plain sorted list: every insertion walks the list and
// goes before the first point whose time is not less than its own.
struct ListResult {
  std::vector<float> state;
  std::vector<float> out;
  int accepted = 0;
};

// The loop gives times to the neighbours of the last point, takes the front of the list as the
// next point and repeats. Apart from the seed, a voxel gets its time once, on insertion, and a
// cheaper path found later does not change it. The limit is tested after a point has been
// accepted, so the first point at or above it is still marked, but its neighbours are not visited.
ListResult GrowWithSortedList(const DataCube& in, int limit, int sx0, int sy0, int sz0,
                              const std::function<double(double)>& velo) {
  const int sx = in.size[1], sy = in.size[2], sz = in.size[3];
  const int n = sx * sy * sz;
  ListResult r;
  r.state.assign(n, -2.0f);
  r.out.assign(n, 0.0f);
  auto inside = [&](int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < sx && y < sy && z < sz;
  };
  auto at = [&](int x, int y, int z) { return x + sx * (y + sy * z); };
  // Among equal times the point inserted last is taken first, so this order decides which of
  // several tied voxels is accepted and has to match the order in SetNeighbourPoints.
  const int face[6][3] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::list<Point3D> trial;
  r.state[at(sx0, sy0, sz0)] = 0.0f;
  r.out[at(sx0, sy0, sz0)] = 1.0f;
  Point3D last(sx0, sy0, sz0);
  while (static_cast<double>(r.state[at(last.x, last.y, last.z)]) < limit) {
    for (const auto& d : face) {
      Point3D p(last.x + d[0], last.y + d[1], last.z + d[2]);
      // The test is > 0 and not >= 0, so the seed with its state 0 enters the list again through
      // the first of its neighbours that is taken. In a cube of 0.5 this gives it 32 + 32 = 64.
      if (!inside(p.x, p.y, p.z) || r.state[at(p.x, p.y, p.z)] > 0) continue;
      // Neighbours still waiting in the list count as well as accepted ones. The start value is
      // also a cap: if the known neighbours have times of 100000 or more, the new time is 100000
      // plus the cost, which can lie below theirs.
      float nearest = 100000.0f;
      for (const auto& e : face) {
        const int qx = p.x + e[0], qy = p.y + e[1], qz = p.z + e[2];
        if (inside(qx, qy, qz) && r.state[at(qx, qy, qz)] >= 0 && r.state[at(qx, qy, qz)] < nearest)
          nearest = r.state[at(qx, qy, qz)];
      }
      const float t = static_cast<float>(nearest + velo(in(p.x, p.y, p.z)));
      p.time = t;
      auto it = trial.begin();
      while (it != trial.end() && it->time < t) ++it;
      trial.insert(it, p);
      r.state[at(p.x, p.y, p.z)] = t;
    }
    if (trial.empty()) break;
    last = trial.front();
    trial.pop_front();
    r.state[at(last.x, last.y, last.z)] = static_cast<float>(last.time);
    r.out[at(last.x, last.y, last.z)] = 1.0f;
    ++r.accepted;
  }
  return r;
}

struct Grown {
  int code;
  std::string output;
};

Grown Grow(RegionGrowing& g, int x, int y, int z) {
  testing::internal::CaptureStdout();
  int code = g.SetStartPoint(x, y, z);
  if (code == 0) code = g.calculateRegionGrowing();
  return {code, testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST(RegionGrowing, HeapAcceptsWhatTheSortedListAccepts) {
  std::mt19937 gen(20261231);
  // Continuous values rarely tie; a few levels tie all the time, which
  // tests the order among equal times; zeros cost an infinite time.
  struct Kind {
    const char* name;
    RegionGrowingTypes type;
    std::vector<float> levels;  // empty: uniform in [0.05, 1)
    float low, high;
  };
  const Kind kKinds[] = {
      {"uniform values, type 1", REGIONGROWING_INTENSITY, {}, 0.05f, 1.0f},
      {"four levels, type 1", REGIONGROWING_INTENSITY, {0.25f, 0.5f, 0.75f, 1.0f}, 0, 0},
      {"levels with zeros, type 1", REGIONGROWING_INTENSITY, {0.0f, 0.5f, 1.0f}, 0, 0},
      {"ratios, type 0", REGIONGROWING_RATIO, {}, 0.8f, 1.25f},
      {"two ratios, type 0", REGIONGROWING_RATIO, {0.9f, 1.1f}, 0, 0},
  };
  // The small limits can stop the growing early; with the largest the end may come from an empty
  // list or an infinite time instead.
  const int kLimits[] = {1, 40, 300, 5000, 100000, 2000000000};
  for (const Kind& kind : kKinds) {
    for (int round = 0; round < 12; ++round) {
      std::uniform_int_distribution<int> edge(1, 9);
      const int sx = edge(gen), sy = edge(gen), sz = edge(gen);
      DataCube* in = MakeCube(sx, sy, sz);
      std::uniform_real_distribution<float> value(kind.low, kind.high);
      std::uniform_int_distribution<int> level(0, static_cast<int>(kind.levels.size()) - 1);
      for (int i = 0; i < in->NrOfElements(); ++i)
        in->data[i] = kind.levels.empty() ? value(gen) : kind.levels[level(gen)];
      const int x = std::uniform_int_distribution<int>(0, sx - 1)(gen);
      const int y = std::uniform_int_distribution<int>(0, sy - 1)(gen);
      const int z = std::uniform_int_distribution<int>(0, sz - 1)(gen);
      for (int limit : kLimits) {
        SCOPED_TRACE(std::string(kind.name) + " round " + std::to_string(round) + " limit " +
                     std::to_string(limit));
        DataCube out(*in);
        RegionGrowing g(in, &out, kind.type, limit);
        const Grown grown = Grow(g, x, y, z);
        ASSERT_EQ(grown.code, 0);
        // The reference takes its costs from the tested object, so this checks the order and the
        // bookkeeping but not the cost formula, which other tests pin with numbers.
        const ListResult expected = GrowWithSortedList(
            *in, limit, x, y, z, [&](double v) { return g.GetVelo(0, 0, 0, v); });
        EXPECT_EQ(Count(grown.output, "Get smallest\n"), expected.accepted);
        for (int i = 0; i < in->NrOfElements(); ++i) {
          ASSERT_EQ(out.data[i], expected.out[i]) << "voxel " << i;
          ASSERT_EQ(g.stateCube->data[i], expected.state[i]) << "voxel " << i;
        }
      }
      delete in;
    }
  }
}

TEST(RegionGrowing, LimitAtOrBelowZeroAcceptsOnlyTheSeed) {
  // The seed has time 0, and 0 < 0 is already false, so the growing ends before neighbours are
  // set.
  for (int limit : {0, -7}) {
    SCOPED_TRACE(limit);
    DataCube* in = MakeCube(4, 4, 4);
    in->SetAll(0.5f);
    DataCube out(*in);
    RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, limit);
    const Grown grown = Grow(g, 1, 2, 3);
    EXPECT_EQ(grown.code, 0);
    EXPECT_EQ(grown.output, "Startpunkt gesetzt\nregiongrowing end\n");
    EXPECT_EQ(Ones(out), 1);
    EXPECT_EQ(out(1, 2, 3), 1.0f);
    EXPECT_EQ(g.GetState(1, 2, 3), 0.0f);
    delete in;
  }
}

// Every voxel of 0.5 costs 32, so a voxel at Manhattan distance d from the
// seed arrives at 32 d. The limit 65 accepts distance 2 and the first voxel
// of distance 3, whose time 96 ends the growing.
TEST(RegionGrowing, UniformCubeGrowsInLayersOf32) {
  DataCube* in = MakeCube(9, 9, 9);
  in->SetAll(0.5f);
  DataCube out(*in);
  RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 65);
  EXPECT_EQ(g.GetVelo(0, 0, 0, 0.5), 32.0);
  const Grown grown = Grow(g, 4, 4, 4);
  ASSERT_EQ(grown.code, 0);
  int within2 = 0;
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        const int d = std::abs(x - 4) + std::abs(y - 4) + std::abs(z - 4);
        const float s = g.GetState(x, y, z);
        if (d <= 2) {
          ++within2;
          EXPECT_EQ(out(x, y, z), 1.0f) << x << y << z;
        }
        // The seed, inserted again by its neighbours, takes 64.
        const float expected = d == 0 ? 64.0f : 32.0f * d;
        EXPECT_TRUE(s == -2.0f || s == expected) << x << y << z << ' ' << s;
        if (d <= 3 && d > 0) {
          EXPECT_EQ(s, expected) << x << y << z;
        }
      }
  // Distances 0, 1 and 2 hold 1 + 6 + 18 = 25 voxels, and the one voxel of time 96 makes 26. The
  // second acceptance of the seed at 64 adds none.
  EXPECT_EQ(Ones(out), within2 + 1);
  EXPECT_EQ(g.GetLastPoint().GetTime(), 96.0);
  // GetTime does not pass on the -2 of the state cube: it reports 100000 both for an untouched
  // voxel and for a position outside.
  EXPECT_EQ(g.GetTime(4, 4, 8), 100000.0f);  // distance 4: far
  EXPECT_EQ(g.GetTime(4, 4, 9), 100000.0f);  // outside
  EXPECT_EQ(g.GetTime(4, 4, 5), 32.0f);
  // Neighbours are set once for the seed and once for each accepted point but the last, which ends
  // the growing: 1 + (n - 1) = n.
  EXPECT_EQ(Count(grown.output, "set neighbourpoints\n"), Count(grown.output, "Get smallest\n"));
  EXPECT_EQ(grown.output.substr(0, 19), "Startpunkt gesetzt\n");
  EXPECT_EQ(grown.output.substr(grown.output.size() - 18), "regiongrowing end\n");
  delete in;
}

// Relative to the local threshold, 1.1 costs about 0.092 a step and 0.9
// about 13.9: the front runs along the bright corridor only.
TEST(RegionGrowing, RatioSpeedFollowsVoxelsAboveTheirThreshold) {
  DataCube* in = MakeCube(10, 3, 3);
  Fill(in, [](int, int y, int z) { return y == 1 && z == 1 ? 1.1f : 0.9f; });
  DataCube out(*in);
  // Nine steps of 0.0923 along the corridor add up to about 0.83, still below the limit 1. The far
  // end is therefore reached before a dark voxel at 13.93 comes to the front and stops the
  // growing.
  RegionGrowing g(in, &out, REGIONGROWING_RATIO, 1);
  EXPECT_NEAR(g.GetVelo(0, 0, 0, 1.1), 0.0923, 5e-4);
  EXPECT_NEAR(g.GetVelo(0, 0, 0, 0.9), 13.93, 5e-3);
  ASSERT_EQ(Grow(g, 0, 1, 1).code, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(out(x, 1, 1), 1.0f) << x;
  // The growing ends with the first dark voxel accepted.
  EXPECT_EQ(Ones(out), 11);
  EXPECT_GT(g.GetLastPoint().GetTime(), 13.9);
  delete in;
}

TEST(RegionGrowing, EndsWhenTheTrialListRunsEmpty) {
  DataCube* in = MakeCube(3, 2, 2);
  in->SetAll(1.0f);
  DataCube out(*in);
  RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 2000000000);
  const Grown grown = Grow(g, 0, 0, 0);
  ASSERT_EQ(grown.code, 0);
  EXPECT_EQ(Ones(out), 12);
  EXPECT_TRUE(g.trialList.Empty());
  // Twelve voxels and the seed once more.
  EXPECT_EQ(Count(grown.output, "Get smallest\n"), 12);
  // The twelve points taken are the eleven other voxels and the seed put in again. Neighbours are
  // also set for the seed at the start, which gives 13. The growing has to notice the empty list
  // itself, because GetSmallest prints its line even when it finds nothing.
  EXPECT_EQ(Count(grown.output, "set neighbourpoints\n"), 13);
  delete in;
}

TEST(RegionGrowing, SeedOutsideTheCubeIsRefused) {
  const int kSeeds[][3] = {{-1, 0, 0}, {4, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 2}};
  for (const auto& s : kSeeds) {
    SCOPED_TRACE(std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]));
    DataCube* in = MakeCube(4, 3, 2);
    in->SetAll(0.5f);
    DataCube out(*in);
    {
      RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 100);
      testing::internal::CaptureStderr();
      EXPECT_EQ(g.SetStartPoint(s[0], s[1], s[2]), 1);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the cube"), std::string::npos);
      // Nothing to grow from.
      testing::internal::CaptureStderr();
      EXPECT_EQ(g.calculateRegionGrowing(), 1);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("no start point"), std::string::npos);
    }
    for (RegionGrowingTypes type : {REGIONGROWING_INTENSITY, REGIONGROWING_RATIO}) {
      // Segmentation must pass the refusal on for both types, although no field has been computed
      // here for the ratio.
      Segmentation seg(in, &out);
      testing::internal::CaptureStderr();
      EXPECT_EQ(seg.SegmentateByRegionGrowing(type, 100, s[0], s[1], s[2]), 1);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the cube"), std::string::npos);
    }
    EXPECT_EQ(Ones(out), 0);
    delete in;
  }
}

TEST(RegionGrowing, RefusesCubesThatDoNotFitAndValuesItCannotGrowThrough) {
  {
    SCOPED_TRACE("output of another size");
    DataCube* in = MakeCube(4, 3, 2);
    DataCube* out = MakeCube(4, 3, 1);
    RegionGrowing g(in, out, REGIONGROWING_INTENSITY, 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.SetStartPoint(0, 0, 0), 1);
    testing::internal::GetCapturedStderr();
    delete in;
    delete out;
  }
  // Negative or infinite values make times that keep falling, so two such
  // neighbours would hand the front back and forth for ever.
  const float kBad[] = {-0.5f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()};
  for (float bad : kBad) {
    SCOPED_TRACE(bad);
    DataCube* in = MakeCube(4, 1, 1);
    in->SetAll(0.5f);
    in->data[1] = bad;
    in->data[2] = bad;
    DataCube out(*in);
    RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 1000);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The seed voxel holds 0.5, so setting it succeeds. The bad value is met at x = 1, when the
    // first neighbour needs a cost, and the growing gives up before a second voxel is accepted.
    // The same message is expected for infinity and NaN, although a plain < 0 is false for both.
    EXPECT_EQ(g.SetStartPoint(0, 0, 0), 0);
    EXPECT_EQ(g.calculateRegionGrowing(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("below 0"), std::string::npos);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Ones(out), 1);
    delete in;
  }
}

TEST(RegionGrowing, TrialListKeepsTheNewerOfEqualTimesInFront) {
  DataCube* in = MakeCube(3, 1, 1);
  in->SetAll(0.5f);
  DataCube out(*in);
  RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 100);
  testing::internal::CaptureStdout();
  ASSERT_EQ(g.SetStartPoint(1, 0, 0), 0);
  // With the seed in the middle of a row of three, both neighbours cost 32 and tie. The one
  // inserted last, x = 0, must come out first, and PrintListe has to show the list in that order.
  Point3D seed = g.GetLastPoint();
  g.SetNeighbourPoints(&seed);  // (2, 0, 0) first, then (0, 0, 0)
  g.PrintListe();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Startpunkt gesetzt\nset neighbourpoints\n"
            "x: 0 y: 0 z: 0 t: 32 v: 0.5\n x: 2 y: 0 z: 0 t: 32 v: 0.5\n \n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(g.GetSmallest(), 0);
  EXPECT_EQ(g.GetLastPoint().x, 0);
  EXPECT_EQ(g.GetSmallest(), 0);
  EXPECT_EQ(g.GetLastPoint().x, 2);
  EXPECT_EQ(g.GetSmallest(), 1);  // empty
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Get smallest\nGet smallest\nGet smallest\n");
  EXPECT_EQ(Ones(out), 3);
  delete in;
}

TEST(RegionGrowing, PointsCompareByPositionAndOrderByTime) {
  Point3D a(1, 2, 3), b(1, 2, 3), c(1, 2, 4);
  EXPECT_EQ(Point3D().GetTime(), 10.0);
  EXPECT_EQ(a.GetTime(), 10.0);
  a.SetTime(1);
  b.SetTime(2);
  // Equality looks at the position and < at the time, so a == b and a < b hold together here.
  // Neither operator can be derived from the other.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
}

TEST(RegionGrowing, BreakvalueTakesTheLargestNeighbourTerm) {
  DataCube* in = MakeCube(3, 3, 3);
  in->SetAll(0.5f);
  DataCube out(*in);
  // The points below are given no cube, yet breakvalue and the printed v follow the values of in.
  // Creating this object ties them to it, so it must come first even though g is not used again.
  RegionGrowing g(in, &out, REGIONGROWING_INTENSITY, 1);
  Point3D centre(1, 1, 1);
  EXPECT_EQ(centre.breakvalue(), 0.5f);  // every neighbour equals v
  (*in)(1, 1, 2) = 0.25f;
  // ln 2 / 0.25 is about 2.77 and its 30th power about 1.9e13, so the tolerance has to be
  // relative.
  const double term = std::pow((std::log(0.5) - std::log(0.25)) / 0.25, 30);
  EXPECT_NEAR(centre.breakvalue(), term, term * 1e-5);
  // A neighbour outside counts as 0: its term is infinite.
  EXPECT_TRUE(std::isinf(Point3D(0, 1, 1).breakvalue()));
  std::ostringstream os;
  os << centre;
  EXPECT_EQ(os.str(), "x: 1 y: 1 z: 1 t: 10 v: 0.5\n");
  delete in;
}

TEST(RegionGrowingSegmentation, IntensityGrowsOnTheInputItself) {
  DataCube* in = MakeCube(6, 5, 4);
  in->SetAll(0.5f);
  DataCube out(*in);
  Segmentation seg(in, &out);
  testing::internal::CaptureStdout();
  // The limit 33 lets all six neighbours at time 32 set neighbours of their own, and the first
  // point of time 64 ends the growing. The seed waits at 64 as well, but it was inserted by the
  // first neighbour taken, and points inserted later stand in front of it. The last point is thus
  // a new voxel, and the count is 1 + 6 + 1.
  EXPECT_EQ(seg.SegmentateByRegionGrowing(REGIONGROWING_INTENSITY, 33, 2, 2, 2), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.substr(0, 19), "Startpunkt gesetzt\n");
  // The seed, its six neighbours and the first voxel of time 64.
  EXPECT_EQ(Ones(out), 8);

  DataCube untouched(*in);
  testing::internal::CaptureStdout();
  // A type outside the two known ones starts no growing: the call returns 0, prints nothing and
  // marks nothing.
  EXPECT_EQ(seg.SegmentateByRegionGrowing(static_cast<RegionGrowingTypes>(2), 33, 2, 2, 2), 0);
  Segmentation other(in, &untouched);
  EXPECT_EQ(other.SegmentateByRegionGrowing(static_cast<RegionGrowingTypes>(-1), 33, 2, 2, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Ones(untouched), 0);
  delete in;
}

// Type 0 grows through the input relative to its local Otsu field, which
// then holds that ratio; it writes no file of its own.
TEST(RegionGrowingSegmentation, RatioGrowsThroughTheInputOverItsField) {
  InTestDir dir;
  DataCube* in = MakeCube(12, 12, 12);
  Fill(in, [](int x, int y, int z) {
    const bool rod = y >= 5 && y <= 6 && z >= 5 && z <= 6;
    return (rod ? 0.8f : 0.2f) + 0.01f * static_cast<float>((x * 7 + y * 3 + z) % 5);
  });
  DataCube out(*in);
  Segmentation seg(in, &out);
  testing::internal::CaptureStdout();
  ASSERT_EQ(seg.calcualteLokalOtsuThreshold(), 0);
  testing::internal::GetCapturedStdout();
  // The ratio type needs the field computed above and then overwrites it with the quotient, so the
  // thresholds are copied in between. Without the copy the expected ratios could not be formed.
  DataCube field(*in);
  field = *seg.getOtsuCube();
  testing::internal::CaptureStdout();
  EXPECT_EQ(seg.SegmentateByRegionGrowing(REGIONGROWING_RATIO, 5, 0, 5, 5), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("Startpunkt gesetzt\nbefore regiongrowing\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 38), "regiongrowing end\nafter regiongrowing\n");
  const DataCube& ratio = *seg.getOtsuCube();
  for (int i = 0; i < in->NrOfElements(); ++i) {
    // A threshold of 0 gives the ratio 0 instead of a division by zero.
    const float expected = field.data[i] == 0 ? 0.0f : in->data[i] / field.data[i];
    ASSERT_EQ(ratio.data[i], expected) << i;
  }
  // The front runs down the rod, whose voxels lie above their thresholds.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(out(x, 5, 5), 1.0f) << x;
  EXPECT_EQ(out(0, 0, 0), 0.0f);
  EXPECT_NE(access("afterSegmentationGV.dat", F_OK), 0);
  EXPECT_NE(access("../examples/tmp/afterSegmentationGV.dat", F_OK), 0);
  delete in;
}
