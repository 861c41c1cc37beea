#include "tree/compartment.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tree/finest_level.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;

namespace {

// A rod along x whose distance is its x index (or a given one per voxel).
struct Rod {
  std::unique_ptr<DataCube> cube;
  std::vector<Compartment*> t;
  std::unique_ptr<CompartmentList> list;
  explicit Rod(int n) : cube(MakeCube(n, 1, 1)) {
    cube->SetAll(1.0f);
    list = BuildFinestLevel(cube.get(), &t);
    for (int x = 0; x < n; ++x) t[x]->distance = x;
  }
  Compartment* operator[](int x) { return t[x]; }
};

}  // namespace

TEST(CompartmentMarch, WalkDownhillAddsPassingThroughsAndMarksMerges) {
  Rod rod(5);
  Compartment* body = rod[0];
  ASSERT_EQ(rod[4]->MarchToAndAddPassingThroughs(body), 0);
  EXPECT_EQ(rod[4]->nrOfPassingThrough, 0);  // the start gets nothing
  EXPECT_TRUE(rod[3]->flags & JUNCTION);     // first step below a termination
  EXPECT_FALSE(rod[2]->flags & JUNCTION);
  EXPECT_FALSE(rod[1]->flags & JUNCTION);
  EXPECT_TRUE(body->flags & JUNCTION);
  EXPECT_EQ(rod[2]->passingThroughs, std::list<Compartment*>{rod[4]});
  EXPECT_EQ(body->nrOfPassingThrough, 2);  // entered, then the arrival
  // A second walk from 2 steps onto 1, which already has as many entries as 2.
  ASSERT_EQ(rod[2]->MarchToAndAddPassingThroughs(body), 0);
  EXPECT_TRUE(rod[1]->flags & JUNCTION);
  EXPECT_EQ(rod[1]->nrOfPassingThrough, 2);

  Rod other(5);
  ASSERT_EQ(other[4]->MarchToCalcNrOfPasingThrouhAndDetectBifurations(other[0]), 0);
  // Without passing-throughs every step lands on a count not below the last.
  EXPECT_EQ(other[3]->nrOfBifurcations, 1);
  EXPECT_EQ(other[1]->nrOfBifurcations, 1);
  EXPECT_EQ(other[0]->nrOfBifurcations, 2);
  EXPECT_TRUE(other[3]->flags & JUNCTION);
  EXPECT_EQ(other[2]->nrOfPassingThrough, 0);
}

TEST(CompartmentMarch, DeadEndsTiesAndMasks) {
  Rod rod(5);
  rod[3]->distance = 4;  // 4 sits in a pit of equal distance
  std::list<Compartment*> path;
  EXPECT_EQ(rod[4]->MarchToAndAddPassingThroughs(rod[0]), 1);
  EXPECT_EQ(rod[4]->MarchToNext(BODY, path), nullptr);
  EXPECT_TRUE(path.empty());
  int length = 7;
  EXPECT_EQ(rod[4]->MarchtToNextAndMeasureDistance(BODY, length), nullptr);
  EXPECT_EQ(length, 0);

  // Two neighbours with the same smallest distance: the lower kind is taken.
  auto cube = MakeCube(3, 3, 3);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  for (Compartment* c : list->compartments) c->distance = 50;
  Compartment* centre = At(t, *cube, 1, 1, 1);
  At(t, *cube, 1, 1, 2)->distance = 3;  // kind 17
  At(t, *cube, 2, 1, 1)->distance = 3;  // kind 18
  At(t, *cube, 1, 1, 2)->flags |= ENDPOINT;
  At(t, *cube, 2, 1, 1)->flags |= ENDPOINT;
  path.clear();
  EXPECT_EQ(centre->MarchToNext(ENDPOINT, path), At(t, *cube, 1, 1, 2));
  At(t, *cube, 1, 2, 2)->distance = 3;  // kind 9 comes before 17
  At(t, *cube, 1, 2, 2)->flags |= ENDPOINT;
  path.clear();
  EXPECT_EQ(centre->MarchToNext(ENDPOINT, path), At(t, *cube, 1, 2, 2));
  // The face-only march never takes an edge neighbour.
  path.clear();
  EXPECT_EQ(centre->MarchToNext6(ENDPOINT, path), At(t, *cube, 1, 1, 2));
}

TEST(CompartmentMarch, StartMatchingTheMaskStillSteps) {
  Rod rod(5);
  for (int x = 0; x < 5; ++x) rod[x]->flags |= JUNCTION;
  std::list<Compartment*> path;
  EXPECT_EQ(rod[4]->MarchToNext(JUNCTION, path), rod[3]);
  EXPECT_EQ(path, std::list<Compartment*>{rod[3]});
  rod[3]->flags = 0;
  rod[2]->flags = 0;
  int length = 0;
  EXPECT_EQ(rod[4]->MarchtToNextAndMeasureDistance(JUNCTION, length), rod[1]);
  EXPECT_EQ(length, 3);
  path.clear();
  EXPECT_EQ(rod[4]->MarchToNext6(JUNCTION, path), rod[1]);
  EXPECT_EQ(path, (std::list<Compartment*>{rod[3], rod[2], rod[1]}));
  EXPECT_EQ(rod[4]->MarchTo6(rod[0]), 0);
}

// A march goes as far as the distances lead, however many steps that takes.
TEST(CompartmentMarch, LongMarchesReachTheBody) {
  Rod rod(40001);
  rod[0]->flags |= BODY;
  std::list<Compartment*> path;
  EXPECT_EQ(rod[40000]->MarchToNext(BODY, path), rod[0]);
  EXPECT_EQ(path.size(), 40000u);
  int length = 0;
  EXPECT_EQ(rod[40000]->MarchtToNextAndMeasureDistance(BODY, length), rod[0]);
  EXPECT_EQ(length, 40000);
  path.clear();
  EXPECT_EQ(rod[40000]->MarchToNext6(BODY, path), rod[0]);
  EXPECT_EQ(rod[40000]->MarchToCalcNrOfPasingThrouhAndDetectBifurations(rod[0]), 0);
  EXPECT_EQ(rod[40000]->MarchToAndAddPassingThroughs(rod[0]), 0);
  EXPECT_EQ(rod[40000]->MarchTo6(rod[0]), 0);
}

TEST(CompartmentMarch, DistanceOfSecondAndThirdOrderNeighbours) {
  Rod rod(4);
  EXPECT_EQ(rod[0]->isTheDistanceFromASecondOrderNeigbourBigger(), 1);
  EXPECT_EQ(rod[3]->isTheDistanceFromASecondOrderNeigbourBigger(), 0);
  rod[2]->distance = 0;
  EXPECT_EQ(rod[0]->isTheDistanceFromASecondOrderNeigbourBigger(), 0);
  EXPECT_EQ(rod[0]->isTheDistanceFromAThirdNeigbourBigger(), 1);
  rod[1]->distance = 0;
  rod[3]->distance = 0;
  EXPECT_EQ(rod[0]->isTheDistanceFromAThirdNeigbourBigger(), 0);
}
