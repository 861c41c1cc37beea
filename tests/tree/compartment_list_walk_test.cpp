/*
 * Walks from terminations to the body on small voxel shapes and checks the tree that results. The
 * walk returns 0 or 1, and on success the tree is read from GetCellBody outwards, with structures
 * and links taking turns: a structure leads to its distal link, and that link to its distal
 * structures. Paths are compared voxel by voxel and run towards the body. The last cases cover an
 * unreachable termination, a missing body and a body without terminations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tree/tree_fixtures.h"
#include "tree/compartment_list.h"
#include "tree/link.h"
#include "tree/structure.h"

namespace {

// The start vector counts from 1, so x is in start[1]. A null compartment gives false, which makes
// the expectation fail instead of crashing the test.
bool At(const Compartment* c, int x, int y, int z) {
  return c != nullptr && c->start[1] == x && c->start[2] == y && c->start[3] == z;
}

std::vector<Voxel> Positions(const std::list<Compartment*>& path) {
  std::vector<Voxel> v;
  for (const Compartment* c : path) v.push_back({c->start[1], c->start[2], c->start[3]});
  return v;
}

// Order counts, so a path listed from the body outwards would not match. The size check comes
// first because the loop indexes b by the length of a.
bool Same(const std::vector<Voxel>& a, const std::vector<Voxel>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

}  // namespace

TEST(NeuronTreeWalk, SingleTerminationGivesBodyDendriteAndButton) {
  auto cube = MakeCube(5, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {{4, 0, 0}});
  CompartmentList& list = *m->Finest();
  // The counter is static and carries on between trees, so ids are checked relative to its value,
  // which must be read before the walk raises it.
  const int firstId = Structure::IDCounter + 1;
  ASSERT_EQ(m->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0);

  Cellbody* body = m->GetCellBody();
  ASSERT_NE(body, nullptr);
  // The kinds seen in these trees are 1 for the body, 2 for a dendrite and 3 for a button.
  EXPECT_EQ(body->kind, 1);
  EXPECT_TRUE(At(body->compartment, 0, 0, 0));
  EXPECT_EQ(list.body->structure, body);
  // Ids in the order Button, Cellbody, Dendrite.
  EXPECT_EQ(body->id, firstId + 1);

  Link* root = body->distalLink;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->proximalStructure, body);
  EXPECT_TRUE(At(root->compartment, 0, 0, 0));
  ASSERT_EQ(root->distalStructures.size(), 1u);
  Structure* dendrite = root->distalStructures.front();
  EXPECT_EQ(dendrite->kind, 2);
  EXPECT_EQ(dendrite->id, firstId + 2);
  // The walk goes 4, 3, 2, 1, 0. Voxel 4 is the button and 3 its junction, so the dendrite starts
  // at 2 and its path includes the body voxel where it ends.
  EXPECT_TRUE(Same(Positions(dendrite->path), {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}));

  Link* junction = dendrite->distalLink;
  ASSERT_NE(junction, nullptr);
  EXPECT_TRUE(At(junction->compartment, 3, 0, 0));
  EXPECT_EQ(junction->proximalStructure, dendrite);
  ASSERT_EQ(junction->distalStructures.size(), 1u);
  Structure* button = junction->distalStructures.front();
  EXPECT_EQ(button->kind, 3);
  EXPECT_EQ(button->id, firstId);
  EXPECT_TRUE(At(button->compartment, 4, 0, 0));
  EXPECT_EQ(button->proximalLink, junction);
  EXPECT_EQ(button->distalLink, nullptr);
  // The first compartment below a termination is always its junction.
  EXPECT_TRUE(Same(Positions(button->path), {{3, 0, 0}}));

  // Junctions in list order: the list holds the last voxel first.
  ASSERT_EQ(list.linkCompList.size(), 2u);
  EXPECT_TRUE(At(list.linkCompList.front(), 3, 0, 0));
  EXPECT_TRUE(At(list.linkCompList.back(), 0, 0, 0));
}

// The first compartment below the termination is the body itself, so its junction and the root
// link are the same and no dendrite lies between. The button's path holds just the body voxel.
TEST(NeuronTreeWalk, TerminationNextToTheBodyHangsOnTheRootLink) {
  auto cube = MakeCube(2, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {{1, 0, 0}});
  ASSERT_EQ(m->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0);
  Link* root = m->GetCellBody()->distalLink;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->distalStructures.size(), 1u);
  Structure* button = root->distalStructures.front();
  EXPECT_EQ(button->kind, 3);
  EXPECT_TRUE(Same(Positions(button->path), {{0, 0, 0}}));
}

TEST(NeuronTreeWalk, MergingPathsMeetAtAJunctionWithTwoDendrites) {
  // A stem from the body along x that forks at (3, 2) into two diagonals.
  auto cube = MakeCube(6, 5, 1);
  SetVoxels(*cube, {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 1, 0}, {5, 0, 0}, {4, 3, 0},
                    {5, 4, 0}});
  // Both walks step diagonally, (5, 0) over (4, 1) and (5, 4) over (4, 3), and meet at (3, 2).
  auto m = GraphWithTerminations(*cube, {0, 2, 0}, {{5, 0, 0}, {5, 4, 0}});
  ASSERT_EQ(m->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0);
  Link* root = m->GetCellBody()->distalLink;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->distalStructures.size(), 1u);
  Structure* stem = root->distalStructures.front();
  EXPECT_EQ(stem->kind, 2);
  EXPECT_TRUE(Same(Positions(stem->path), {{2, 2, 0}, {1, 2, 0}, {0, 2, 0}}));
  Link* fork = stem->distalLink;
  ASSERT_NE(fork, nullptr);
  EXPECT_TRUE(At(fork->compartment, 3, 2, 0));
  ASSERT_EQ(fork->distalStructures.size(), 2u);
  // Each arm has its own junction one step below its termination, at (4, 1) or (4, 3). The
  // dendrite from there to the fork has only the fork voxel in its path, so both branches list (3,
  // 2). The checks are the same for both, so their order in the link does not matter.
  for (Structure* branch : fork->distalStructures) {
    EXPECT_EQ(branch->kind, 2);
    EXPECT_TRUE(Same(Positions(branch->path), {{3, 2, 0}}));
    ASSERT_NE(branch->distalLink, nullptr);
    ASSERT_EQ(branch->distalLink->distalStructures.size(), 1u);
    EXPECT_EQ(branch->distalLink->distalStructures.front()->kind, 3);
  }
}

TEST(NeuronTreeWalk, UnreachableTerminationFailsBeforeItsButtonIsMade) {
  auto cube = MakeCube(5, 1, 1);
  // Voxels 2 and 3 stay empty, which cuts the termination at 4 off from the body.
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {{4, 0, 0}});
  testing::internal::CaptureStdout();
  const int result = m->WalkFromButtonsToBodyAndCreateNeuronStructure();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("Colud not find way for Termination Comp:\n----Compartment----"), std::string::npos);
  // The message about the missing way is there but the one for a new button is not, so the walk
  // gave up before making any structure for this termination.
  EXPECT_EQ(out.find("Create new button structure..."), std::string::npos);
  EXPECT_EQ(m->GetCellBody(), nullptr);
}

TEST(NeuronTreeWalk, NoBodyIsAFailure) {
  auto cube = MakeCube(2, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}});
  // Built without the fixture helper, so the finest list exists but no body has been set on it.
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  EXPECT_EQ(m.WalkFromButtonsToBodyAndCreateNeuronStructure(), 1);
  EXPECT_EQ(m.GetCellBody(), nullptr);
}

TEST(NeuronTreeWalk, WithoutTerminationsTheTreeIsTheBodyAlone) {
  auto cube = MakeCube(2, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}});
  // An empty set of terminations is no failure: the walk returns 0 and still makes the cell body,
  // but with no link to follow. Code that reads distalLink has to expect null here.
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {});
  ASSERT_EQ(m->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0);
  ASSERT_NE(m->GetCellBody(), nullptr);
  EXPECT_EQ(m->GetCellBody()->distalLink, nullptr);
}
