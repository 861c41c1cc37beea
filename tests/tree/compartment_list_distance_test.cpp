#include "tree/compartment_list.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "tests/tree/finest_level.h"
#include "tests/tree/shapes.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;
using treetest::SetBody;

namespace {

int Chamfer(short k) { return CompartmentList::ChamferDistance101417(k); }
int Step(short) { return 1; }
int FaceStep(short k) {
  return k == 17 || k == 18 || k == 20 || k == 21 || k == 25 || k == 34 ? 1 : 0;
}

}  // namespace

TEST(DistanceField, StraightRodFromTheBody) {
  auto cube = treetest::RodCube(5);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 0, 1, 1));
  ASSERT_EQ(list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(t, *cube, x, 1, 1)->distance, 10 * x);
  list->ResetDistancesFromBody();
  EXPECT_EQ(At(t, *cube, 0, 1, 1)->distance, kNotReached);
  ASSERT_EQ(list->CalcualteAndSetDistancesFromBodyCompartment27(), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(t, *cube, x, 1, 1)->distance, x);
  list->ResetDistancesFromBody();
  ASSERT_EQ(list->CalcualteAndSetDistancesFromBodyCompartment(), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(t, *cube, x, 1, 1)->distance, x);
  ASSERT_EQ(list->CalcualteAndSetDistancesFromBodyCompartment_shellModel(), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(t, *cube, x, 1, 1)->shell, x);
  EXPECT_EQ(list->maxShell, 5);
  for (const Compartment* c : list->compartments) EXPECT_FALSE(c->flags & NOTCONNECTED);
}

TEST(DistanceField, DiagonalStepsTakeTheirOwnWeight) {
  auto cube = MakeCube(3, 3, 3);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 1, 1, 1));
  list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  EXPECT_EQ(At(t, *cube, 1, 1, 2)->distance, 10);
  EXPECT_EQ(At(t, *cube, 2, 2, 1)->distance, 14);
  EXPECT_EQ(At(t, *cube, 0, 2, 0)->distance, 17);

  // Face distances never cross an edge.
  auto pair = MakeCube(2, 2, 1);
  (*pair)(0, 0, 0) = 1.0f;
  (*pair)(1, 1, 0) = 1.0f;
  std::vector<Compartment*> u;
  auto diagonal = BuildFinestLevel(pair.get(), &u);
  SetBody(*diagonal, u[0]);
  diagonal->CalcualteAndSetDistancesFromBodyCompartment();
  EXPECT_EQ(u[3]->distance, kNotReached);
  EXPECT_TRUE(u[3]->flags & NOTCONNECTED);
  diagonal->CalcualteAndSetDistancesFromBodyCompartment27();
  EXPECT_EQ(u[3]->distance, 1);
  EXPECT_TRUE(u[3]->flags & NOTCONNECTED);  // the flag is only ever set
}

// The Y and the ball with two rods against an independent shortest-path
// search, for every weight of the table.
TEST(DistanceField, MatchesShortestPathsOnTheYAndTheBall) {
  struct Case {
    const char* name;
    std::unique_ptr<DataCube> (*make)();
    int bx, by, bz;
  };
  const Case kCases[] = {{"Y", treetest::YCube, 10, 0, 1},
                         {"ball with rods", treetest::BallWithRodsCube, 12, 12, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cube = c.make();
    std::vector<Compartment*> t;
    auto list = BuildFinestLevel(cube.get(), &t);
    Compartment* body = At(t, *cube, c.bx, c.by, c.bz);
    SetBody(*list, body);
    list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
    auto chamfer = treetest::ReferenceDistances(t, body, Chamfer);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] != nullptr) {
        ASSERT_EQ(t[i]->distance, chamfer[i]) << i;
      }
    list->ResetDistancesFromBody();
    list->CalcualteAndSetDistancesFromBodyCompartment();
    auto faces = treetest::ReferenceDistances(t, body, FaceStep);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] != nullptr) {
        ASSERT_EQ(t[i]->distance, faces[i]) << i;
      }
    list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
    auto steps = treetest::ReferenceDistances(t, body, Step);
    int largest = 0;
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] != nullptr) {
        ASSERT_EQ(t[i]->shell, steps[i]) << i;
        largest = std::max(largest, steps[i]);
      }
    EXPECT_EQ(list->maxShell, largest + 1);
  }
  // The Y's tips by hand: stem 10 faces, then 7 diagonal steps.
  auto cube = treetest::YCube();
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 10, 0, 1));
  list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  EXPECT_EQ(At(t, *cube, 3, 17, 1)->distance, 100 + 7 * 14);
  EXPECT_EQ(At(t, *cube, 17, 17, 1)->distance, 100 + 7 * 14);
  EXPECT_EQ(At(t, *cube, 10, 10, 1)->distance, 100);
}

TEST(DistanceField, LonelyBodyAndUnreachedParts) {
  auto cube = MakeCube(5, 1, 1);
  (*cube)(0, 0, 0) = 1.0f;
  (*cube)(2, 0, 0) = 1.0f;
  (*cube)(3, 0, 0) = 1.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, t[0]);
  list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  EXPECT_EQ(t[0]->distance, 0);
  EXPECT_FALSE(t[0]->flags & NOTCONNECTED);
  EXPECT_TRUE(t[2]->flags & NOTCONNECTED);
  EXPECT_TRUE(t[3]->flags & NOTCONNECTED);
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  EXPECT_EQ(list->maxShell, 0);
  list->CalcualteAndSetIndex_shellModel();
  EXPECT_EQ(t[0]->shellIndex.ToList(), std::list<int>{0});
  EXPECT_TRUE(t[2]->shellIndex.empty());

  CompartmentList empty(cube.get(), 1);
  EXPECT_EQ(empty.CalcualteAndSetDistancesFromBodyCompartment(), 1);
  EXPECT_EQ(empty.CalcualteAndSetDistancesFromBodyCompartment27(), 1);
  EXPECT_EQ(empty.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 1);
  EXPECT_EQ(empty.CalcualteAndSetDistancesFromBodyCompartment_shellModel(), 1);
}

// A connected compartment gets its true distance however far it lies: 30000
// and more are distances like any other.
TEST(DistanceField, NoCeilingOnConnectedDistances) {
  auto cube = MakeCube(5002, 1, 1);
  cube->SetAll(1.0f);
  cube->data[5001] = 0.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, t[0]);
  list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  for (int i : {2999, 3000, 3001, 5000}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i]->distance, 10 * i);
    EXPECT_FALSE(t[i]->flags & NOTCONNECTED);
  }
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  EXPECT_EQ(t[5000]->shell, 5000);
  EXPECT_FALSE(t[5000]->flags & NOTCONNECTED);
}

// A path that needs more than 10000 sweeps still gets its true length
// instead of stopping short and leaving the far end unreached.
TEST(DistanceField, LongPathsAreRelaxedToTheEnd) {
  auto cube = MakeCube(12000, 1, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, t[0]);
  list->CalcualteAndSetDistancesFromBodyCompartment27();
  EXPECT_EQ(t[11999]->distance, 11999);
  EXPECT_FALSE(t[11999]->flags & NOTCONNECTED);
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  EXPECT_EQ(t[11999]->shell, 11999);
  EXPECT_EQ(list->maxShell, 12000);
}

TEST(DistanceField, ChamferTableAndShellSteps) {
  struct Case {
    int kind, weight;
  };
  const Case kCases[] = {{17, 10}, {34, 10}, {25, 10}, {9, 14}, {24, 14}, {33, 14},
                         {11, 17}, {16, 17}, {32, 17}, {30, 17}, {28, 14}, {21, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(CompartmentList::ChamferDistance101417(c.kind), c.weight);
    EXPECT_EQ(CompartmentList::shelModelDistance(c.kind), 1);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(CompartmentList::ChamferDistance101417(8), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error, nothing known about kind:8\n");
  EXPECT_EQ(CompartmentList::shelModelDistance(35), 0);
  EXPECT_EQ(CompartmentList::shelModelDistance(8), 0);
}

TEST(ShellModel, PiecesOfAShellGetLabelsInBucketOrder) {
  // Body in the middle of a row, one voxel on each side: two pieces of shell 1.
  auto cube = MakeCube(5, 1, 1);
  for (int x = 1; x <= 3; ++x) (*cube)(x, 0, 0) = 1.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, t[2]);
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  list->CalcualteAndSetIndex_shellModel();
  // List order is 3, 2, 1, so voxel 3 comes first in bucket 1.
  EXPECT_EQ(t[3]->shellIndex.ToList(), (std::list<int>{1, 0}));
  EXPECT_EQ(t[1]->shellIndex.ToList(), (std::list<int>{2, 0}));
  EXPECT_EQ(t[2]->shellIndex.ToList(), std::list<int>{0});
}

TEST(ShellModel, APieceTouchingTwoPiecesFollowsTheHighestKind) {
  // Body (2,0); shell 1: (1,1) and (3,1), apart; shell 2: (1,2) and (2,2).
  auto cube = MakeCube(5, 3, 1);
  for (auto [x, y] : {std::pair{2, 0}, {1, 1}, {3, 1}, {1, 2}, {2, 2}}) (*cube)(x, y, 0) = 1.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 2, 0, 0));
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  EXPECT_EQ(list->maxShell, 3);
  list->CalcualteAndSetIndex_shellModel();
  ASSERT_EQ(list->shellBuckets.size(), 4u);
  EXPECT_TRUE(list->shellBuckets[3].empty());
  EXPECT_EQ(At(t, *cube, 3, 1, 0)->shellIndex.ToList(), (std::list<int>{1, 0}));
  EXPECT_EQ(At(t, *cube, 1, 1, 0)->shellIndex.ToList(), (std::list<int>{2, 0}));
  // (2,2) comes first and reaches (1,1) by kind 23 and (3,1) by kind 24;
  // (1,2) touches only (1,1) but belongs to the same piece.
  EXPECT_EQ(At(t, *cube, 2, 2, 0)->shellIndex.ToList(), (std::list<int>{3, 1, 0}));
  EXPECT_EQ(At(t, *cube, 1, 2, 0)->shellIndex.ToList(), (std::list<int>{3, 1, 0}));
}

// A compartment left out of the buckets (flagged unreached, e.g. by the
// chamfer ceiling) keeps a shell number but gets no label; the flood of its
// piece must pass it by instead of reading the front of its empty path.
TEST(ShellModel, CompartmentsOutsideTheBucketsAreLeftUnlabelled) {
  auto cube = MakeCube(5, 2, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 0, 0, 0));
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  EXPECT_EQ(At(t, *cube, 3, 1, 0)->shell, 3);
  At(t, *cube, 3, 1, 0)->flags |= NOTCONNECTED;
  list->CalcualteAndSetIndex_shellModel();
  EXPECT_TRUE(At(t, *cube, 3, 1, 0)->shellIndex.empty());
  EXPECT_EQ(At(t, *cube, 3, 0, 0)->shellIndex.size(), 4);
  // Shell 4 follows its labelled neighbour, not the unlabelled one.
  EXPECT_EQ(At(t, *cube, 4, 1, 0)->shellIndex.size(), 5);
  EXPECT_TRUE(At(t, *cube, 4, 0, 0)->shellIndex == At(t, *cube, 4, 1, 0)->shellIndex);
}

// With several start compartments the flood runs in sweeps: the starts in
// list order, then in each further sweep the compartments entered by the
// previous one, the last entered first. Where two floods meet, the first to
// reach a compartment gives it its path.
TEST(ShellModel, FloodFromSeveralStartsRunsInSweeps) {
  const std::list<int> a{1, 0}, b{2, 0};
  struct FloodCase {
    const char* name;
    bool aFirst;
    std::list<int> expected[3];  // paths of x = 1, 2, 3
  };
  const FloodCase kCases[] = {
      {"A then B", true, {a, b, b}},
      {"B then A", false, {a, a, b}},
  };
  for (const FloodCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // One shell of five voxels in a row; the ends carry their paths, the
    // three between are unlabelled.
    auto cube = MakeCube(5, 1, 1);
    cube->SetAll(1.0f);
    std::vector<Compartment*> t;
    auto list = BuildFinestLevel(cube.get(), &t);
    for (Compartment* x : t) {
      x->shell = 1;
      x->SetShellIndex(std::list<int>{-1});
    }
    t[0]->SetShellIndex(a);
    t[4]->SetShellIndex(b);
    const std::list<Compartment*> start =
        c.aFirst ? std::list<Compartment*>{t[0], t[4]} : std::list<Compartment*>{t[4], t[0]};
    EXPECT_TRUE(list->SetNeighbourShellIndex(start, 1).empty());
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(t[x]->shellIndex.ToList(), c.expected[x - 1]) << x;
    EXPECT_EQ(t[0]->shellIndex.ToList(), a);
    EXPECT_EQ(t[4]->shellIndex.ToList(), b);
  }
}
