/*
 * Edits compartment lists on small cubes and checks that the sequence, its counter, the shell
 * buckets and the side lists still agree afterwards. The cases built on a finest level use a row
 * of voxels in which t[x] sits at x and the list runs from the highest x down. Buckets are filled
 * by arrangeList, so the case that needs them full computes the distances from the body first. The
 * last two cases hold a ShellBucket and the list's own sequence against a plain std::list.
 */
#include "tree/compartment_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;
using treetest::SetBody;

namespace {

// Binds a reference to Vec, so V(x, 0, 0) calls it directly. The deduction works only while Vec
// names a single function or object; an overload set could not be bound to auto&.
constexpr auto& V = Vec;

// Returns a bare pointer. The test that uses it hands the compartment to a list and does not
// delete it itself.
Compartment* Voxel(DataCube* cube, int x) {
  return new Compartment(cube, 2, V(x, 0, 0), V(1, 1, 1), nullptr, -1);
}

}  // namespace

TEST(CompartmentListBasics, NewListAndOrderOfAdding) {
  auto cube = MakeCube(4, 1, 1);
  // Needed only for its id: the next list must get the following number, so no other list may be
  // constructed between these two.
  CompartmentList first(cube.get(), 3);
  CompartmentList list(cube.get(), 3);
  EXPECT_EQ(list.id, first.id + 1);
  EXPECT_EQ(list.neigbourhoodType, 6);
  EXPECT_EQ(list.nrOfCompartments, 0);
  EXPECT_EQ(list.maxShell, 0);
  EXPECT_TRUE(list.shellBuckets.empty());
  EXPECT_EQ(list.body, nullptr);
  EXPECT_EQ(list.callback(42), 0);

  Compartment* a = Voxel(cube.get(), 0);
  Compartment* b = Voxel(cube.get(), 1);
  Compartment* c = Voxel(cube.get(), 2);
  Compartment* d = Voxel(cube.get(), 3);
  // Front a gives a, front b gives b a, end c gives b a c, and inserting d before the second
  // position gives b d a c.
  list.addElementFront(a);
  list.addElementFront(b);
  list.addElementEnd(c);
  list.insertElement(std::next(list.compartments.begin()), d);
  EXPECT_EQ(list.compartments, (std::list<Compartment*>{b, d, a, c}));
  EXPECT_EQ(list.nrOfCompartments, 4);
  auto next = list.eraseElement(list.compartments.begin());
  EXPECT_EQ(*next, d);
  // This gives up the position held in next, so the element behind it has to be read before this
  // call.
  list.deleteElement(next);
  EXPECT_EQ(list.compartments, (std::list<Compartment*>{a, c}));
  EXPECT_EQ(list.nrOfCompartments, 2);
}

TEST(CompartmentListBasics, ReduceKeepsCompartmentsWithStructureAndAStructuredNeighbour) {
  auto cube = MakeCube(5, 1, 1);
  for (int x = 0; x < 5; ++x) (*cube)(x, 0, 0) = 1.0f;
  std::vector<Compartment*> t;
  // The list is built while each voxel still holds 1.0. Voxel 1 drops to 0.2 only afterwards, so
  // the result below depends on reduceList reading the cube at the time of the call.
  auto list = BuildFinestLevel(cube.get(), &t);
  (*cube)(1, 0, 0) = 0.2f;  // 0 is now alone, 1 has no structure
  list->reduceList(0.5);
  EXPECT_EQ(list->nrOfCompartments, 3);
  EXPECT_EQ(list->compartments, (std::list<Compartment*>{t[4], t[3], t[2]}));
  // No voxel reaches 2.0, so the three that survived the first call go as well, and the counter
  // has to follow the sequence down to zero.
  list->reduceList(2.0);
  EXPECT_EQ(list->nrOfCompartments, 0);
  EXPECT_TRUE(list->compartments.empty());
}

TEST(CompartmentListBasics, BucketsAndRemovalOfUnreached) {
  auto cube = MakeCube(4, 1, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  for (Compartment* c : list->compartments) c->flags |= NOTCONNECTED;
  list->maxShell = 3;
  list->arrangeList();
  // Shells count from 0 up to and including maxShell, so a maxShell of 3 needs four buckets.
  ASSERT_EQ(list->shellBuckets.size(), 4u);
  for (const auto& b : list->shellBuckets) EXPECT_TRUE(b.empty());

  // List order is 3, 2, 1, 0: the two at the front are unreached.
  t[1]->distance = 5;
  t[0]->distance = 0;
  t[2]->flags |= ENDPOINT;
  // Moves t[0] from the back to the front through the sequence itself. The list's counter is not
  // involved, and stays right because one removal is matched by one insertion.
  list->compartments.pop_back();
  list->compartments.push_front(t[0]);  // order 0, 3, 2, 1
  t[0]->distance = kNotReached;
  t[2]->flags &= ~ENDPOINT;
  testing::internal::CaptureStdout();
  // Compartments 0, 3 and 2 are unreached and go; 1 has distance 5 and stays. The ENDPOINT flag of
  // 2 had to be cleared before this, as an unreached endpoint is kept with a warning, which would
  // break the check for empty output.
  list->deleteNonConnected();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(list->compartments, std::list<Compartment*>{t[1]});
  EXPECT_EQ(list->nrOfCompartments, 1);

  auto cube2 = MakeCube(3, 1, 1);
  cube2->SetAll(1.0f);
  std::vector<Compartment*> u;
  auto kept = BuildFinestLevel(cube2.get(), &u);
  // No distance is set in this cube, so all three compartments are unreached. Only the flag saves
  // u[2], and the exact match of the output shows that the other two go without a message.
  u[2]->flags |= ENDPOINT;
  testing::internal::CaptureStdout();
  kept->deleteNonConnected();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning try to delete Endpoint Compartment!!!!\n");
  EXPECT_EQ(kept->compartments, std::list<Compartment*>{u[2]});
}

// A compartment freed through the list leaves no pointer to it behind in the
// list's body, buckets, termination list or link list.
TEST(CompartmentListBasics, FreedCompartmentsLeaveNoDanglingPointers) {
  auto cube = MakeCube(5, 1, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, t[0]);
  // Along the row the distance from t[0] equals x, so each of the five buckets gets one
  // compartment. arrangeList sorts by these distances and therefore has to come second.
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  list->arrangeList();
  ASSERT_EQ(list->shellBuckets[2], std::list<Compartment*>{t[2]});
  list->buttonCompList.push_back(t[4]);
  list->linkCompList.push_back(t[3]);
  list->linkCompList.push_back(t[2]);
  // Gives the position that the erasing calls expect. It yields end() for a compartment no longer
  // in the list, so it may be asked only for those still present.
  auto find = [&](Compartment* c) {
    return std::find(list->compartments.begin(), list->compartments.end(), c);
  };
  list->eraseElement(find(t[2]));
  EXPECT_TRUE(list->shellBuckets[2].empty());
  EXPECT_EQ(list->linkCompList, std::list<Compartment*>{t[3]});
  list->eraseElement(find(t[4]));
  EXPECT_TRUE(list->buttonCompList.empty());
  EXPECT_TRUE(list->shellBuckets[4].empty());
  // t[0] is the body, so besides leaving bucket 0 it must also reset the body pointer; bucket 1
  // keeps its entry.
  list->deleteElement(find(t[0]));
  EXPECT_EQ(list->body, nullptr);
  EXPECT_TRUE(list->shellBuckets[0].empty());
  EXPECT_EQ(list->shellBuckets[1], std::list<Compartment*>{t[1]});
  // Rebuilt buckets of the rest are still removable.
  list->arrangeList();
  list->eraseElement(find(t[1]));
  EXPECT_TRUE(list->shellBuckets[1].empty());
  EXPECT_EQ(list->CalcualteAndSetDistancesFromBodyCompartment(), 1);  // no body left
}

TEST(CompartmentListBasics, ResetOfPassingThroughsAndFaceWiring) {
  auto cube = MakeCube(3, 1, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  t[1]->nrOfPassingThrough = 3;
  t[1]->nrOfBifurcations = 2;
  t[1]->passingThroughs.push_back(t[2]);
  t[1]->flags |= JUNCTION | ENDPOINT;
  // Clears both counters and the JUNCTION bit, but leaves ENDPOINT and the entries of
  // passingThroughs alone. After the call the counter is 0 while that list still holds one
  // element.
  list->ResetNrOfPassingThroughAndBifurcationFlag();
  EXPECT_EQ(t[1]->nrOfPassingThrough, 0);
  EXPECT_EQ(t[1]->nrOfBifurcations, 0);
  EXPECT_EQ(t[1]->flags, ENDPOINT);
  EXPECT_EQ(t[1]->passingThroughs.size(), 1u);
  // Compartments without a father get no face wiring of their own.
  const int before = t[1]->connections.Count();
  list->EvaluateAndSetNeigboursForList();
  EXPECT_EQ(list->neigbourhoodType, 6);
  EXPECT_EQ(t[1]->connections.Count(), before);
}

// Compartments leave a shell bucket from its front, middle and back, and the
// bucket keeps the others in order.
TEST(ShellBucket, ErasesAnywhereAndKeepsTheOrder) {
  std::unique_ptr<DataCube> cube = NewCube(4, 1, 1);
  // Declared after the cube, so the compartments are destroyed before the cube they were made
  // with. The buckets below hold plain pointers and own nothing.
  std::vector<std::unique_ptr<Compartment>> c;
  for (int i = 0; i < 4; ++i)
    c.emplace_back(new Compartment(cube.get(), 1, Vec(i, 0, 0), Vec(1, 1, 1), nullptr, -1));
  struct Case {
    const char* name;
    std::vector<int> erased;
    std::vector<int> left;
  };
  const Case kCases[] = {
      {"front", {0}, {1, 2, 3}},
      {"middle", {2}, {0, 1, 3}},
      {"back", {3}, {0, 1, 2}},
      {"all, back first", {3, 2, 1, 0}, {}},
      {"all, front first", {0, 1, 2, 3}, {}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Each case starts with a new bucket but the same four compartments. The bucket before it was
    // destroyed while full, and its compartments must still be accepted here.
    ShellBucket bucket;
    for (auto& x : c) bucket.push_back(x.get());
    for (int i : k.erased) bucket.erase(c[static_cast<size_t>(i)].get());
    std::list<Compartment*> left;
    for (int i : k.left) left.push_back(c[static_cast<size_t>(i)].get());
    EXPECT_TRUE(bucket == left);
    EXPECT_EQ(bucket.size(), left.size());
    EXPECT_EQ(bucket.empty(), left.empty());
    // front() and back() of an empty std::list are undefined, so the two cases that erase
    // everything skip this part.
    if (!left.empty()) {
      EXPECT_EQ(bucket.front(), left.front());
      EXPECT_EQ(bucket.back(), left.back());
    }
    // Refilled after erasing, the bucket starts over.
    for (int i : k.erased) bucket.push_back(c[static_cast<size_t>(i)].get());
    EXPECT_EQ(bucket.size(), 4u);
  }
}

// The sequence of a level edits and reads as a list of pointers does, both
// ways, and refuses a null compartment.
TEST(CompartmentSequence, EditsAndReadsAsAList) {
  std::unique_ptr<DataCube> cube = NewCube(5, 1, 1);
  std::vector<Compartment*> c;
  for (int i = 0; i < 5; ++i) c.push_back(new Compartment(cube.get(), 1, Vec(i, 0, 0), Vec(1, 1, 1), nullptr, -1));
  CompartmentList list(cube.get(), 1);
  std::list<Compartment*> model;
  // Captures by reference, so each call compares the current state. Reading backwards and stepping
  // back from end() tests the backward links, which a forward comparison alone would not touch.
  auto same = [&] {
    EXPECT_TRUE(list.compartments == model);
    EXPECT_EQ(list.compartments.size(), model.size());
    EXPECT_TRUE(std::equal(list.compartments.rbegin(), list.compartments.rend(), model.rbegin(), model.rend()));
    if (!model.empty()) {
      EXPECT_EQ(list.compartments.front(), model.front());
      EXPECT_EQ(list.compartments.back(), model.back());
      EXPECT_EQ(*std::prev(list.compartments.end()), model.back());
    }
  };
  list.addElementEnd(c[0]);
  model.push_back(c[0]);
  list.addElementFront(c[1]);
  model.push_front(c[1]);
  list.addElementEnd(c[2]);
  model.push_back(c[2]);
  list.insertElement(std::next(list.compartments.begin()), c[3]);
  model.insert(std::next(model.begin()), c[3]);
  // Inserting before end() appends, which is why the model uses push_back here.
  list.insertElement(list.compartments.end(), c[4]);
  model.push_back(c[4]);
  same();  // 1 3 0 2 4
  // A null compartment is refused with result 1, and the counter stays at 5.
  EXPECT_EQ(list.addElementFront(nullptr), 1);
  EXPECT_EQ(list.nrOfCompartments, 5);
  list.compartments.reverse();
  model.reverse();
  same();  // 4 2 0 3 1
  // Erasing the middle, the front and the back hands on the next position.
  auto next = list.eraseElement(std::next(list.compartments.begin(), 2));
  // Position 2 of 4 2 0 3 1 is c[0], so the call hands on c[3] and 4 2 3 1 is left.
  model.erase(std::next(model.begin(), 2));
  EXPECT_EQ(*next, c[3]);
  same();
  EXPECT_EQ(*list.eraseElement(list.compartments.begin()), c[2]);
  model.pop_front();
  // Nothing follows the last element, so the position handed on is end() and must not be
  // dereferenced.
  EXPECT_TRUE(list.eraseElement(std::prev(list.compartments.end())) == list.compartments.end());
  model.pop_back();
  same();  // 2 3
  EXPECT_EQ(list.nrOfCompartments, 2);
}
