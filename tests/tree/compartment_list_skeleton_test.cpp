#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tree/tree_fixtures.h"
#include "tree/compartment_list.h"

namespace {

using Position = std::tuple<int, int, int>;

std::set<Position> Remaining(const CompartmentList& list) {
  std::set<Position> s;
  for (const Compartment* c : list.compartments) s.insert({c->start[1], c->start[2], c->start[3]});
  return s;
}

// Whether the compartments of a list form one piece over their connections.
bool OnePiece(const CompartmentList& list) {
  if (list.compartments.empty()) return true;
  std::set<const Compartment*> seen{list.compartments.front()};
  std::vector<const Compartment*> work{list.compartments.front()};
  while (!work.empty()) {
    const Compartment* c = work.back();
    work.pop_back();
    for (short k = 9; k <= 34; ++k) {
      const Compartment* n = c->GetConnection(k);
      if (n != nullptr && seen.insert(n).second) work.push_back(n);
    }
  }
  return seen.size() == list.compartments.size();
}

std::unique_ptr<DataCube> SolidBox(int sx, int sy, int sz) {
  auto cube = MakeCube(sx, sy, sz);
  for (int i = 0; i < sx * sy * sz; ++i) (*cube)(i) = 1.0f;
  return cube;
}

}  // namespace

TEST(Thinning, ThickBarBecomesAThinPathFromBodyToTermination) {
  auto cube = SolidBox(3, 3, 9);
  auto m = GraphWithTerminations(*cube, {1, 1, 0}, {{1, 1, 8}});
  CompartmentList& list = *m->Finest();
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.extractSkeleton2(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Start to extract... \nSkeletonization starts from 26 Neigbourhood list\n", 0), 0u);
  // It stops after a round that deletes nothing in all three passes.
  EXPECT_NE(out.find("Deleted in 6 Neigbourhood with less then 2 neigours:0 comps.\n"
                     "Mark boundary compartments with neigbourhoodType:18\n"
                     "Deleted in 18 Neigbourhood:0 comps.\n"
                     "Mark boundary compartments with neigbourhoodType:26\n"
                     "Deleted in 26 Neigbourhood:0 comps.\n"),
            std::string::npos);

  const std::set<Position> left = Remaining(list);
  EXPECT_EQ(left.count({1, 1, 0}), 1u);
  EXPECT_EQ(left.count({1, 1, 8}), 1u);
  EXPECT_LT(left.size(), 27u);
  EXPECT_GE(left.size(), 9u);
  EXPECT_EQ(static_cast<size_t>(list.nrOfCompartments), left.size());
  EXPECT_TRUE(OnePiece(list));
  // One voxel per slice: a path.
  std::set<int> slices;
  for (const Position& p : left) slices.insert(std::get<2>(p));
  EXPECT_EQ(slices.size(), 9u);
  EXPECT_EQ(left.size(), 9u);
}

TEST(Thinning, BodyTerminationsAndUnreachedCompartmentsSurvive) {
  auto cube = SolidBox(3, 3, 3);
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  CompartmentList& list = *m.Finest();
  CompartmentAt(list, 0, 0, 0)->flags |= BODY;
  CompartmentAt(list, 2, 0, 0)->flags |= ENDPOINT;
  CompartmentAt(list, 0, 2, 2)->flags |= NOTCONNECTED;
  list.extractSkeleton2();
  const std::set<Position> left = Remaining(list);
  EXPECT_EQ(left.count({0, 0, 0}), 1u);
  EXPECT_EQ(left.count({2, 0, 0}), 1u);
  EXPECT_EQ(left.count({0, 2, 2}), 1u);
  EXPECT_LT(left.size(), 27u);
  EXPECT_TRUE(OnePiece(list));
}

TEST(Thinning, ErasingTheFirstCompartmentDoesNotSkipTheNext) {
  // List order is (4,4) (0,4) (4,3) (0,3): the first two are ends of two
  // separate pairs and both go in the first scan; skipping (0,4) would let
  // (0,3) go instead.
  auto cube = MakeCube(5, 5, 1);
  SetVoxels(*cube, {{0, 3, 0}, {4, 3, 0}, {0, 4, 0}, {4, 4, 0}});
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  CompartmentList& list = *m.Finest();
  ASSERT_EQ(list.compartments.front(), CompartmentAt(list, 4, 4, 0));
  list.extractSkeleton2();
  EXPECT_EQ(Remaining(list), (std::set<Position>{{0, 3, 0}, {4, 3, 0}}));
  EXPECT_EQ(list.nrOfCompartments, 2);
}

TEST(Thinning, OlderLoopThinsBothNeighbourhoodTypes) {
  for (int type : {6, 26}) {
    SCOPED_TRACE(type);
    auto cube = SolidBox(3, 3, 7);
    auto m = GraphWithTerminations(*cube, {1, 1, 0}, {{1, 1, 6}});
    CompartmentList& list = *m->Finest();
    list.neigbourhoodType = type;
    int calls = 0;
    static int* counter = nullptr;
    counter = &calls;
    list.callback = [](int) { return ++*counter, 0; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.extractSkeleton(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(type == 6 ? "Skeletonization starts from 6 Neigbourhood list\n"
                                 : "Check neigbourhood\nSkeletonization starts from 26 Neigbourhood list\n"),
              std::string::npos);
    EXPECT_NE(out.find("Deleted 0 comps.\n"), std::string::npos);
    const std::set<Position> left = Remaining(list);
    EXPECT_EQ(left.count({1, 1, 0}), 1u);
    EXPECT_EQ(left.count({1, 1, 6}), 1u);
    EXPECT_LT(left.size(), 21u);
    EXPECT_TRUE(OnePiece(list));
    EXPECT_GE(calls, 2);
  }
}

TEST(Thinning, DiagnosticWritesTheNeighbourhoodOfLooseEnds) {
  const std::string dir = TestDir();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  mkdir("tmp", 0700);
  auto cube = MakeCube(3, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  MultiCompartmentList m(cube.get());
  m.createFinestCompartmentListFromScratch();
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.writeTestOutPut(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const int first = CompartmentAt(*m.Finest(), 2, 0, 0)->id;
  const int last = CompartmentAt(*m.Finest(), 0, 0, 0)->id;
  const std::string a = ReadWholeFile("tmp/singleneigbourId" + std::to_string(first) + "Nr1.quirv");
  const std::string b = ReadWholeFile("tmp/singleneigbourId" + std::to_string(last) + "Nr2.quirv");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(a.rfind("QUIRVADATA\n", 0), 0u);
  EXPECT_NE(a.find("SIZE 16 12\n"), std::string::npos);
  EXPECT_FALSE(b.empty());
  EXPECT_NE(out.find("Skel Returns:1\n"), std::string::npos);
}
