/*
 * Checks the compartment levels over a cube from the single root block down to a neuron tree. The
 * first tests split cubes and look at block sizes, counts and wiring; the next ones build the
 * voxel level and compare its connections, body and marks with values worked out here. The last
 * test runs the tree stages in their working order on a drawn neuron and loads the result into
 * NEURON. The list is built on a raw pointer to the cube, so the cube is declared first and
 * outlives it. Where stages print, output is often captured, to compare it or to keep the log
 * short.
 */
#include "tree/multi_compartment_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vectors.h"
#include "tests/tree/neuron_runner.h"
#include "tests/tree/tree_fixtures.h"
#include "tree/link.h"
#include "tree/mark.h"
#include "tree/structure.h"
#include "tree/structure_output.h"

namespace {

constexpr auto& Pos = Vec;

// Counts the kinds 9 to 34 that have a peer, which are the 26 neighbour directions. The child
// codes 0 to 7 and the parent kind 35 are left out.
int Connections(const Compartment* c) {
  int n = 0;
  for (short k = 9; k <= 34; ++k) n += c->GetConnection(k) != nullptr;
  return n;
}

}  // namespace

TEST(MultiCompartmentList, StartsWithOneCompartmentSpanningTheCube) {
  auto cube = MakeCube(4, 5, 6);
  MultiCompartmentList m(cube.get());
  EXPECT_EQ(m.level, 1);
  EXPECT_EQ(m.maxLevel, 1);
  EXPECT_EQ(m.body, nullptr);
  ASSERT_EQ(m.levels.size(), 1u);
  const CompartmentList& first = *m.levels.front();
  EXPECT_EQ(first.level, 1);
  ASSERT_EQ(first.nrOfCompartments, 1);
  const Compartment* root = first.compartments.front();
  // The root compartment carries level 0 although its list has level 1.
  // SetBodyDirectFromFinestList refuses the root over this difference, as a test below shows.
  EXPECT_EQ(root->level, 0);
  EXPECT_EQ(root->positionInFather, -1);
  EXPECT_EQ(root->size[1], 4);
  EXPECT_EQ(root->size[3], 6);
  EXPECT_EQ(m.GetCellBody(), nullptr);
}

TEST(MultiCompartmentList, SmartSplitChoosesBlocksByShape) {
  struct Case {
    const char* name;
    int sx, sy, sz;
    // What the split returns: the longest edge among the new blocks. An edge of 9 is halved into 4
    // and 5 and gives 5; 100 gives 50.
    int result;
    // True where the split halves x, y and z at once. An edge of 1 halves into 0 and 1, so 1x1x9
    // keeps two of its eight children and 1x4x4 keeps four.
    bool eightWay;
    int children;
    int fx, fy, fz;  // size of the new level's first compartment
  };
  const Case cases[] = {
      {"cube 9: eight children, the last one is 5^3", 9, 9, 9, 5, true, 8, 5, 5, 5},
      {"flat 100x100x10: four columns", 100, 100, 10, 50, false, 4, 50, 50, 10},
      {"size 1 in x: the empty x halves are not made", 1, 4, 4, 2, true, 4, 1, 2, 2},
      {"line along z: two halves", 1, 1, 9, 5, true, 2, 1, 1, 5},
      {"line along x: two halves", 9, 1, 1, 5, false, 2, 5, 1, 1},
      {"one voxel: one child", 1, 1, 1, 1, true, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(c.sx, c.sy, c.sz);
    MultiCompartmentList m(cube.get());
    // Taken before the split, which appends a level and leaves this compartment in place, so the
    // children's parent link can be compared with it.
    Compartment* parent = m.levels.front()->compartments.front();
    EXPECT_EQ(m.createNextLevelSmart(), c.result);
    EXPECT_EQ(m.maxLevel, 2);
    const CompartmentList& fine = *m.levels.back();
    EXPECT_EQ(fine.nrOfCompartments, c.children);
    const Compartment* first = fine.compartments.front();
    EXPECT_EQ(first->size[1], c.fx);
    EXPECT_EQ(first->size[2], c.fy);
    EXPECT_EQ(first->size[3], c.fz);
    EXPECT_EQ(first->level, 2);
    // Kind 35 leads from a child to its parent and is set by both ways of splitting, unlike the
    // codes from parent to child.
    EXPECT_EQ(first->GetConnection(35), parent);
    // Only the eight-way split registers the children with the parent, and
    // only the children it keeps.
    EXPECT_EQ(parent->GetConnection(7) != nullptr, c.eightWay);
    int sons = 0;
    for (short code = 0; code < 8; ++code) sons += parent->GetConnection(code) != nullptr;
    EXPECT_EQ(sons, c.eightWay ? c.children : 0);
    // The children tile the parent, and each holds voxels.
    long voxels = 0;
    for (const Compartment* k : fine.compartments) {
      EXPECT_GT(long(k->size[1]) * k->size[2] * k->size[3], 0);
      voxels += long(k->size[1]) * k->size[2] * k->size[3];
    }
    // For the cube of edge 9 the sum is 64 + 3 * 80 + 3 * 100 + 125 = 729, from halves of 4 and 5
    // on each axis.
    EXPECT_EQ(voxels, long(c.sx) * c.sy * c.sz);
  }
}

// A thin volume is cut along its long edges only: the blocks grow in number
// with its length, not with the length to the third power.
TEST(MultiCompartmentList, SmartSplitsOfThinVolumesMakeBlocksAlongTheirLength) {
  struct Case {
    const char* name;
    int sx, sy, sz;
    // The smallest number of splits that brings the longest edge below 100. For 1024 the edges are
    // 512, 256, 128 and 64, so four are needed; 4000 goes through 125 to 63 in six.
    int splits;
    // The bar gives 64 pieces along x times 2 from a single cut across y, hence 128 blocks with a
    // first size of 63 x 1 x 2. The slice is cut in x and y both times: 4 * 4 = 16.
    int blocks;
    int fx, fy, fz;  // size of the finest level's first compartment
  };
  const Case cases[] = {
      {"line along z", 1, 1, 1024, 4, 16, 1, 1, 64},
      {"line along x", 1024, 1, 1, 4, 16, 64, 1, 1},
      {"line along y", 1, 1024, 1, 4, 16, 1, 64, 1},
      {"bar 4000 x 2 x 2", 4000, 2, 2, 6, 128, 63, 1, 2},
      {"slice 200 x 200 x 1", 200, 200, 1, 2, 16, 50, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(c.sx, c.sy, c.sz);
    MultiCompartmentList m(cube.get());
    int edge = 0;
    // The value of the last split is the one kept, since the edges returned before it are still
    // 100 or longer.
    for (int i = 0; i < c.splits; ++i) edge = m.createNextLevelSmart();
    EXPECT_LT(edge, 100);
    const CompartmentList& fine = *m.levels.back();
    EXPECT_EQ(fine.nrOfCompartments, c.blocks);
    const Compartment* first = fine.compartments.front();
    EXPECT_EQ(first->size[1], c.fx);
    EXPECT_EQ(first->size[2], c.fy);
    EXPECT_EQ(first->size[3], c.fz);
    long voxels = 0;
    for (const Compartment* k : fine.compartments) voxels += long(k->size[1]) * k->size[2] * k->size[3];
    EXPECT_EQ(voxels, long(c.sx) * c.sy * c.sz);
  }
}

// A cube with an edge of 0 voxels splits into children that hold no voxel:
// none is kept, and the smart split has no block to measure.
TEST(MultiCompartmentList, SmartSplitOfACubeWithAnEdgeOfZeroFails) {
  struct Case {
    const char* name;
    int sx, sy, sz;
  };
  const Case cases[] = {
      {"no voxel in x", 0, 4, 4},
      {"no voxel in y", 4, 0, 4},
      {"no voxel in z", 4, 4, 0},
      {"no voxel at all", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(c.sx, c.sy, c.sz);
    MultiCompartmentList m(cube.get());
    // The value 1 also comes back from a good split down to single voxels, so the count of 0 below
    // is what tells this case apart. The empty level is appended all the same, and maxLevel grows
    // to 2.
    EXPECT_EQ(m.createNextLevelSmart(), 1);
    EXPECT_EQ(m.maxLevel, 2);
    EXPECT_EQ(m.levels.back()->nrOfCompartments, 0);
    // The empty level refuses the next split.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.createNextLevelSmart(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Coarse List is empty!\n");
  }
}

TEST(MultiCompartmentList, SplitsOfAnEmptyLevelFail) {
  // A cube fresh from MakeCube has no voxel above 0.1, so building the finest level succeeds and
  // yields an empty level.
  auto cube = MakeCube(3, 3, 3);
  MultiCompartmentList m(cube.get());
  testing::internal::CaptureStdout();
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  const std::string made = testing::internal::GetCapturedStdout();
  EXPECT_NE(made.find("Created: 0 compartments\n"), std::string::npos);
  EXPECT_EQ(m.Finest()->nrOfCompartments, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.createNextLevel(), 1);
  EXPECT_EQ(m.createNextLevelSmart(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Coarse List is empty!\nCoarse List is empty!\n");
  // Printing a list with an empty level works.
  std::ostringstream s;
  s << m;
  // With a start position of 0, rfind can match at the beginning of the text alone, which makes
  // this a prefix check.
  EXPECT_EQ(s.str().rfind("#####MultiCompartemtList#####\nLevel:1\n*****CompartmentList*****\n", 0), 0u);
  EXPECT_NE(s.str().find("Level:2\n"), std::string::npos);
}

TEST(MultiCompartmentList, NextLevelWiresTheFaceNeighbours) {
  auto cube = MakeCube(4, 4, 4);
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createNextLevel(), 0);
  const CompartmentList& fine = *m.Finest();
  ASSERT_EQ(fine.nrOfCompartments, 8);
  Compartment* parent = m.levels.front()->compartments.front();
  // Siblings are fetched through the parent's child codes, so the test needs no positions.
  Compartment* c0 = parent->GetConnection(0);
  ASSERT_NE(c0, nullptr);
  // Child 0 meets its siblings 1 (kind 18), 2 (kind 20) and 4 (kind 34).
  EXPECT_EQ(c0->GetConnection(18), parent->GetConnection(1));
  EXPECT_EQ(c0->GetConnection(20), parent->GetConnection(2));
  EXPECT_EQ(c0->GetConnection(34), parent->GetConnection(4));
  // In the finest level's offsets kind 21 is the step opposite to 18, -x against +x. Child 0 has
  // its sibling on the 18 side and the edge of the cube on this one.
  EXPECT_EQ(c0->GetConnection(21), nullptr);
}

TEST(MultiCompartmentList, FinestLevelHoldsVoxelsAboveTheThresholdWithTheirNeighbours) {
  auto cube = MakeCube(3, 3, 3);
  for (int i = 0; i < 27; ++i) (*cube)(i) = 1.0f;
  (*cube)(1, 0, 0) = 0.05f;  // not above 0.1
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  const CompartmentList& fine = *m.Finest();
  EXPECT_EQ(fine.nrOfCompartments, 26);
  EXPECT_EQ(fine.neigbourhoodType, 26);
  EXPECT_EQ(fine.level, 2);
  EXPECT_EQ(m.level, 2);
  EXPECT_EQ(CompartmentAt(fine, 1, 0, 0), nullptr);
  // The last voxel comes first.
  EXPECT_TRUE(CompartmentAt(fine, 2, 2, 2) == fine.compartments.front());
  EXPECT_TRUE(CompartmentAt(fine, 0, 0, 0) == fine.compartments.back());
  // A corner has 7 neighbours and the centre 26. The dropped voxel (1, 0, 0) touches the centre
  // and the corner (0, 0, 0), which lose one each, but not (2, 2, 2).
  EXPECT_EQ(Connections(CompartmentAt(fine, 2, 2, 2)), 7);
  EXPECT_EQ(Connections(CompartmentAt(fine, 1, 1, 1)), 25);
  EXPECT_EQ(Connections(CompartmentAt(fine, 0, 0, 0)), 6);
  // Kind 18 is the right neighbour, 25 the front one, 17 the top one.
  const Compartment* c = CompartmentAt(fine, 1, 1, 1);
  EXPECT_EQ(c->GetConnection(18), CompartmentAt(fine, 2, 1, 1));
  EXPECT_EQ(c->GetConnection(25), CompartmentAt(fine, 1, 2, 1));
  EXPECT_EQ(c->GetConnection(17), CompartmentAt(fine, 1, 1, 2));
  // Kind 31 steps by -1 on all three axes.
  EXPECT_EQ(c->GetConnection(31), CompartmentAt(fine, 0, 0, 0));
}

// Wired plane by plane, the level holds the same connections in the same
// order, own and reverse, as wiring every voxel over a table of the whole
// cube: also for cubes one to six planes deep.
TEST(MultiCompartmentList, FinestLevelWiringKeepsTheConnectionOrder) {
  // With one plane, just the flat kinds 18 to 25 can find a peer. Two planes add the steps up and
  // down, and from three on there is a plane with neighbours on both sides.
  for (int depth = 1; depth <= 6; ++depth) {
    SCOPED_TRACE(depth);
    const int sx = 7, sy = 5, sz = depth;
    auto cube = MakeCube(sx, sy, sz);
    unsigned seed = 17u * depth;
    for (int i = 0; i < sx * sy * sz; ++i) {
      // A fixed seed per depth makes the pattern repeatable. Unsigned arithmetic may wrap here,
      // and the value is taken from the upper bits because the low bits of such a generator repeat
      // quickly. About three voxels in four get set.
      seed = seed * 1103515245u + 12345u;
      (*cube)(i) = (seed >> 16) % 4 != 0 ? 1.0f : 0.0f;
    }
    MultiCompartmentList m(cube.get());
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
    testing::internal::GetCapturedStdout();
    const CompartmentList& fine = *m.Finest();
    // The whole-cube wiring: voxel order, kinds 9..34 each.
    std::vector<Compartment*> table(static_cast<size_t>(sx) * sy * sz, nullptr);
    // The list runs from the last voxel to the first, so the table brings the compartments back
    // into voxel order, with x fastest.
    for (Compartment* c : fine.compartments)
      table[c->start[1] + sx * (c->start[2] + sy * c->start[3])] = c;
    // Row k - 9 is the step of kind k; row 9, for kind 18, is {1, 0, 0}. The row order counts,
    // since the expected lists are built from it.
    static const int kOffset[26][3] = {
        {0, 1, 1},  {0, -1, 1},  {1, 1, 1},   {1, 0, 1},   {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
        {1, -1, 1}, {0, 0, 1},   {1, 0, 0},   {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},  {-1, 1, 0},
        {-1, -1, 0}, {1, -1, 0}, {0, 1, 0},   {1, 0, -1},  {1, 1, -1},  {0, -1, -1}, {-1, 0, -1},
        {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, -1}};
    std::map<const Compartment*, std::vector<std::pair<int, const Compartment*>>> own, reverse;
    for (int i = 0; i < sx * sy * sz; ++i) {
      Compartment* c = table[i];
      if (c == nullptr) continue;
      // Undoes the table index. For (2, 1, 1) the index is 2 + 7 * (1 + 5 * 1) = 44; back again,
      // 44 % 7 = 2, 6 % 5 = 1 and 44 / 35 = 1.
      const int x = i % sx, y = (i / sx) % sy, z = i / (sx * sy);
      for (int k = 9; k <= 34; ++k) {
        const int nx = x + kOffset[k - 9][0], ny = y + kOffset[k - 9][1], nz = z + kOffset[k - 9][2];
        if (nx < 0 || ny < 0 || nz < 0 || nx >= sx || ny >= sy || nz >= sz) continue;
        const Compartment* n = table[nx + sx * (ny + sy * nz)];
        if (n == nullptr) continue;
        // New connections go in at the front, so a compartment's own list runs from high kinds to
        // low ones.
        own[c].insert(own[c].begin(), {k, n});
        // The reverse entry keeps the kind seen from c, not the opposite direction. As c advances
        // in voxel order, the peer with the highest index ends up first.
        reverse[n].insert(reverse[n].begin(), {k, c});
      }
    }
    for (const Compartment* c : fine.compartments) {
      std::vector<std::pair<int, const Compartment*>> gotOwn, gotReverse;
      for (int i = 0; i < c->connections.Count(); ++i)
        gotOwn.push_back({c->connections.KindAt(i), c->connections.PeerAt(i)});
      for (int i = 0; i < c->reverseConnections.Count(); ++i)
        gotReverse.push_back({c->reverseConnections.KindAt(i), c->reverseConnections.PeerAt(i)});
      // For a compartment without neighbours the map lookup creates an empty list, which is then
      // the right expectation.
      ASSERT_EQ(gotOwn, own[c]) << "compartment " << c->id;
      ASSERT_EQ(gotReverse, reverse[c]) << "compartment " << c->id;
    }
  }
}

TEST(MultiCompartmentList, DirectAccessStaysInsideTheCube) {
  auto cube = MakeCube(2, 2, 2);
  MultiCompartmentList m(cube.get());
  Compartment* table[8] = {};
  // The marker is just a non-null address to compare with; the test does not read a compartment
  // through it.
  Compartment* marker = reinterpret_cast<Compartment*>(&table);
  table[1 + 2 + 4] = marker;
  // Kind 11 steps by +1 on each axis: from (0, 0, 0) it lands on index 7, the marker, and from (1,
  // 1, 1) it leaves the cube.
  EXPECT_EQ(m.DirectNeigbourAccess(table, 0, 0, 0, 11), marker);
  EXPECT_EQ(m.DirectNeigbourAccess(table, 1, 1, 1, 11), nullptr);
  // 8 and 35 lie just outside the neighbour kinds 9 to 34.
  EXPECT_EQ(m.DirectNeigbourAccess(table, 0, 0, 0, 8), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table, 0, 0, 0, 35), nullptr);
  EXPECT_EQ(m.DirektAcessCompartment(table, 0, 0, 0, -1, 0, 0), nullptr);
  EXPECT_EQ(m.DirektAcessCompartment(table, 0, 0, 0, 1, 1, 1), marker);
}

TEST(MultiCompartmentList, BodyIsTheFinestCompartmentAtThePosition) {
  auto cube = MakeCube(3, 3, 3);
  SetVoxels(*cube, {{1, 1, 1}, {2, 1, 1}});
  MultiCompartmentList m(cube.get());
  // Only the root level: its compartment is of level 0.
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.SetBodyDirectFromFinestList(Pos(1, 1, 1)), 11002);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Does not belong to maxlevel=1\nLevel of Comp is:0\n");

  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  testing::internal::CaptureStderr();
  // The voxel at (0, 0, 0) is unset and has no compartment. The code equals that of the wrong
  // level above, so the printed text is what separates the two failures.
  EXPECT_EQ(m.SetBodyDirectFromFinestList(Pos(0, 0, 0)), 11002);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cant find Origin!!!\n");
  EXPECT_EQ(m.body, nullptr);

  EXPECT_EQ(m.SetBodyDirectFromFinestList(Pos(2, 1, 1)), 0);
  ASSERT_NE(m.body, nullptr);
  // The body is recorded both in the whole list and in its finest level; both must point to the
  // same compartment.
  EXPECT_EQ(m.body, m.Finest()->body);
  EXPECT_EQ(m.body->start[1], 2);
  EXPECT_TRUE(m.body->flags & BODY);
}

TEST(MultiCompartmentList, SetBodyDescendsThroughTheSplitLevels) {
  auto cube = MakeCube(4, 4, 4);
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createNextLevelSmart(), 2);
  // Here 1 means success: the blocks shrink from 4 to 2 to 1 voxel. The cube stays unset, because
  // these splits make blocks whatever the voxel values are.
  ASSERT_EQ(m.createNextLevelSmart(), 1);
  // The way down goes through the level 2 block that starts at (2, 0, 2) to the single voxel (3,
  // 0, 2).
  EXPECT_EQ(m.SetBody(Pos(3, 0, 2)), 0);
  ASSERT_NE(m.body, nullptr);
  EXPECT_EQ(m.body->level, 3);
  EXPECT_EQ(m.body->start[1], 3);
  EXPECT_EQ(m.body->start[2], 0);
  EXPECT_EQ(m.body->start[3], 2);
}

TEST(MultiCompartmentList, ForwardersReportFailuresOfTheFinestLevel) {
  auto cube = MakeCube(2, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}});
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  // No body yet.
  EXPECT_EQ(m.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 1);
  EXPECT_EQ(m.CalcualteAndSetDistancesFromBodyCompartment_ShellModel(), 1);
  std::string bad = TempPath("missing/out.dx");
  // The writers take a mutable char pointer, hence the named strings and &bad[0]. The directory in
  // this path is not created here, so opening the file has to fail.
  EXPECT_EQ(m.writeDX(0, &bad[0]), 1);
  EXPECT_EQ(m.writeQuirvA(0, &bad[0]), 1);
  std::string good = TempPath("out.dx");
  EXPECT_EQ(m.writeDX(0, &good[0]), 0);
  EXPECT_EQ(m.writeSlicesPPM(3, &good[0], 0, 3), 1);
}

TEST(MultiCompartmentList, MarksGoThroughTheFinestLevel) {
  auto cube = MakeCube(3, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {{2, 0, 0}});
  std::list<Mark*> marks;
  EXPECT_EQ(m->createMarkList(marks), 0);
  ASSERT_EQ(marks.size(), 1u);
  // Deletion goes by the compartment id, not the mark's own id. The Mark object survives it and
  // can be handed to AddMark afterwards.
  EXPECT_EQ(m->DeleteMark(marks.front()->compartmentId), 0);
  EXPECT_TRUE(m->Finest()->buttonCompList.empty());
  EXPECT_EQ(m->AddMark(*marks.front()), 0);
  EXPECT_EQ(m->Finest()->buttonCompList.size(), 1u);
  // createMarkList leaves the marks to the caller, who has to delete them.
  for (Mark* k : marks) delete k;
}

namespace {

// A neuron drawn into a cube: a ball for the cell body and a dendrite that
// leaves it along x and forks into two branches.
std::unique_ptr<DataCube> SyntheticNeuron() {
  auto cube = MakeCube(56, 32, 16);
  PaintBall(*cube, 10, 16, 8, 5);
  // The three rods meet at (28, 16, 8), so that stem and branches are connected and the fork has a
  // known place.
  PaintRod(*cube, {14, 16, 8, 28, 16, 8, 1.5});
  PaintRod(*cube, {28, 16, 8, 46, 4, 8, 1.2});
  PaintRod(*cube, {28, 16, 8, 46, 28, 8, 1.2});
  return cube;
}

// Follows the proximal links until it meets a structure of kind 1, the cell body. A missing link
// or a null structure on the way gives false.
bool ReachesTheBody(const Structure* s) {
  // The limit of 1000 steps ends the walk if the links form a ring.
  for (int steps = 0; s != nullptr && steps < 1000; ++steps) {
    if (s->kind == 1) return true;
    if (s->proximalLink == nullptr) return false;
    s = s->proximalLink->proximalStructure;
  }
  return false;
}

// Lists a structure before the ones distal to it, depth first. It needs a tree: a structure
// reachable in two ways would be listed twice, and a ring would not end.
void Collect(const Structure* s, std::list<const Structure*>& all) {
  all.push_back(s);
  if (s->distalLink == nullptr) return;
  for (const Structure* d : s->distalLink->distalStructures) Collect(d, all);
}

}  // namespace

TEST(NeuronChain, BallWithAForkedDendriteBecomesATreeThatNeuronLoads) {
  auto cube = SyntheticNeuron();
  MultiCompartmentList m(cube.get());
  testing::internal::CaptureStdout();
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  // The body has to be set before the distance stages, which return 1 without one.
  ASSERT_EQ(m.SetBodyDirectFromFinestList(Pos(10, 16, 8)), 0);
  m.MarkBoundaryCompartments();
  m.SetNeigbour27();
  ASSERT_EQ(m.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  ASSERT_EQ(m.CalcualteAndSetDistancesFromBodyCompartment_ShellModel(), 0);
  std::list<Vector<double>> cellBody;
  m.DetectCellbody(&cellBody, 50.0);
  m.SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  m.CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(30.0, 5.0);
  // The count is taken on both sides of the skeleton step, because that step removes compartments
  // from this same level.
  const int before = m.Finest()->nrOfCompartments;
  m.ExtractSkeleton2();
  const int after = m.Finest()->nrOfCompartments;
  const int walked = m.WalkFromButtonsToBodyAndCreateNeuronStructure();
  Cellbody* body = m.GetCellBody();
  // A failed walk may leave no body. The check for null comes later, after the capture has ended,
  // so this line guards itself.
  if (body != nullptr) body->measureRadii(0.05);
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_FALSE(cellBody.empty());
  // One termination at the end of each branch.
  ASSERT_EQ(m.Finest()->buttonCompList.size(), 2u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  for (const Compartment* t : m.Finest()->buttonCompList) {
    // The branches were drawn to (46, 4, 8) and (46, 28, 8) from a stem at y = 16. The bounds
    // leave the tips some voxels of play but keep them off the stem.
    EXPECT_GT(t->start[1], 40);
    EXPECT_TRUE(t->start[2] < 10 || t->start[2] > 22);
  }
  EXPECT_LT(after, before / 4);
  ASSERT_EQ(walked, 0);
  ASSERT_NE(body, nullptr);

  std::list<const Structure*> all;
  Collect(body, all);
  int buttons = 0;
  for (const Structure* s : all) {
    EXPECT_TRUE(ReachesTheBody(s));
    buttons += s->kind == 3;
    if (s->kind != 1) {
      // A section has one point more than its path has entries: 10 entries mean 11 radii, and also
      // 11 points in NEURON and in the DX data below.
      EXPECT_EQ(s->radii.size(), s->path.size() + 1);
      for (double r : s->radii) EXPECT_GT(r, 0.0);
    }
  }
  EXPECT_EQ(buttons, 2);
  // Body, the stem, and per branch a dendrite or a button at least.
  EXPECT_GE(all.size(), 4u);

  std::ostringstream hoc;
  hoc << *body;
  EXPECT_EQ(hoc.str().find("Error"), std::string::npos);
  // The added commands make NEURON print the section tree and the number of 3D points per section,
  // which the checks below search for.
  const RunResult r = RunNeuron(hoc.str() + "topology()\nforall print secname(), \" n3d \", n3d()\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cellbody(0-1)"), std::string::npos) << r.out;
  for (const Structure* s : all) {
    if (s->kind == 1) continue;
    const std::string name = "Dendrite" + std::to_string(s->id);
    // The text after the id keeps Dendrite1 from matching Dendrite12.
    EXPECT_NE(r.out.find(name + "(0-1)"), std::string::npos) << name << "\n" << r.out;
    EXPECT_NE(r.out.find(name + " n3d " + std::to_string(s->path.size() + 1) + " \n"), std::string::npos)
        << name << "\n" << r.out;
  }

  std::ostringstream radii, positions, connections;
  // The counter holds the index of the last point written, so it starts at -1 and ends one below
  // the number of points.
  int counter = -1;
  int parent = 0;
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, parent, *body), 0);
  size_t points = 0;
  // The body counts as two points. With a stem of 10 path entries and two branches of 20, that
  // makes 2 + 11 + 21 + 21 = 55, and the counter ends at 54.
  for (const Structure* s : all) points += s->kind == 1 ? 2 : s->path.size() + 1;
  EXPECT_EQ(static_cast<size_t>(counter + 1), points);
}
