/*
 * Checks how compartments link to each other, how links are undone, and what flags, neighbours and
 * voxels a compartment reports. A link is held twice, as a connection in its owner and as a mirror
 * in the target's reverse list, and many tests turn on the two staying in step. Small cases build
 * compartments by hand; larger ones wire a filled cube with BuildFinestLevel, whose table lets At
 * find the compartment of a voxel. A test that removes links by hand has to remove both halves,
 * since destroying a compartment that has only one half ends the process.
 */
#include "tree/compartment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;

namespace {

constexpr auto& V = Vec;

// Every connection in the level points at a compartment of the level and is
// mirrored in its target's reverse list.
void ExpectConsistent(const CompartmentList& list) {
  for (const Compartment* c : list.compartments) {
    for (int i = 0; i < c->connections.Count(); ++i) {
      const Compartment* to = c->connections.PeerAt(i);
      // Membership is asserted before the target is read, so a pointer to a compartment no longer
      // in the level ends this helper instead of being dereferenced below.
      ASSERT_NE(std::find(list.compartments.begin(), list.compartments.end(), to),
                list.compartments.end());
      // Kind and peer must both match, and exactly one mirror is allowed: 0 means a lost half, 2
      // means a link that was mirrored twice.
      int mirrors = 0;
      for (int j = 0; j < to->reverseConnections.Count(); ++j)
        if (to->reverseConnections.PeerAt(j) == c &&
            to->reverseConnections.KindAt(j) == c->connections.KindAt(i))
          ++mirrors;
      EXPECT_EQ(mirrors, 1);
    }
    // In this direction only membership in the level is checked; whether the peer still owns the
    // matching connection is not compared.
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      ASSERT_NE(std::find(list.compartments.begin(), list.compartments.end(),
                          c->reverseConnections.PeerAt(i)),
                list.compartments.end());
  }
}

}  // namespace

TEST(CompartmentText, KindNamesKeepTheirBlanksAndUnknownKinds) {
  struct Case {
    int kind;
    const char* text;
  };
  const Case kCases[] = {
      {17, "17=NTop"},           {27, "27= N_BottomFrontRight"}, {16, "16=Unknown!:"},
      {0, "0=STopLeftFront "},   {18, "18=N Right"},             {35, "35=Father"},
      {36, "36=Unknown!:"},      {-1, "-1=Unknown!:"},           {32, "32= N_BottomBackRight"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    // Starting from a filled string shows that cleartext replaces the text and does not append to
    // it.
    std::string text = "old";
    Compartment::cleartext(c.kind, text);
    EXPECT_EQ(text, c.text);
  }
  std::string flags;
  // The names come out in an order of cleartextFlag's own, each followed by a blank, and CELLBODY
  // adds no name to the expected text.
  Compartment::cleartextFlag(ENDPOINT | STRUCTUREONMYSURFACE | CELLBODY | SKELETONCOMP, flags);
  EXPECT_EQ(flags, "Flags:STRUCTUREONMYSURFACE ENDPOINT SKELETONCOMP ");
}

TEST(CompartmentConnections, FatherIsMirroredAndBadArgumentsAreRefused) {
  auto cube = MakeCube(4, 4, 4);
  // The counter is shared by the whole process and earlier tests may have moved it, so the ids are
  // checked relative to its present value.
  const int firstId = Compartment::IDCounter;
  Compartment father(cube.get(), 1, V(0, 0, 0), V(4, 4, 4), nullptr, -1);
  Compartment child(cube.get(), 2, V(0, 0, 0), V(2, 2, 2), &father, 0);
  EXPECT_EQ(father.id, firstId);
  EXPECT_EQ(child.id, firstId + 1);
  EXPECT_EQ(child.distance, kNotReached);
  EXPECT_EQ(child.shell, kNotReached);
  ASSERT_EQ(child.connections.Count(), 1);
  // Constructing the child with a father files kind 35 in the child and its mirror in the father.
  // The father gets no connection to the child from this; that takes SetSon.
  EXPECT_EQ(child.OwnConnection(0), Connection(35, &child, &father));
  ASSERT_EQ(father.reverseConnections.Count(), 1);
  EXPECT_EQ(father.ReverseConnection(0), Connection(35, &child, &father));
  EXPECT_EQ(father.connections.Count(), 0);

  // These calls return 1 for refused and 0 for done. SetNeigbour turns away 8 and 35, on either
  // side of the neighbour kinds 9 to 34, SetSon turns away -1 and 9, and a null target is refused
  // even with a usable kind. The counts afterwards show that a refused call leaves nothing behind.
  EXPECT_EQ(child.SetNeigbour(&father, 8), 1);
  EXPECT_EQ(child.SetNeigbour(&father, 35), 1);
  EXPECT_EQ(child.SetNeigbour(nullptr, 17), 1);
  EXPECT_EQ(father.SetSon(&child, 9), 1);
  EXPECT_EQ(father.SetSon(&child, -1), 1);
  EXPECT_EQ(father.addToConnectionList(3, nullptr), 1);
  EXPECT_EQ(child.connections.Count(), 1);
  EXPECT_EQ(father.connections.Count(), 0);
  EXPECT_EQ(father.SetSon(&child, 0), 0);
  EXPECT_EQ(father.GetConnection(0), &child);
}

TEST(CompartmentConnections, NewestOfAKindWinsAndDeletionTakesTheFirstEqual) {
  auto cube = MakeCube(3, 1, 1);
  Compartment a(cube.get(), 1, V(0, 0, 0), V(1, 1, 1), nullptr, -1);
  Compartment b(cube.get(), 1, V(1, 0, 0), V(1, 1, 1), nullptr, -1);
  Compartment c(cube.get(), 1, V(2, 0, 0), V(1, 1, 1), nullptr, -1);
  a.SetNeigbour(&b, 18);
  a.SetNeigbour(&c, 18);
  a.SetNeigbour(&b, 25);
  EXPECT_EQ(a.GetConnection(18), &c);
  // Lists read newest first, so index 0 is the link added last, while GetConnection(18) passes
  // over it to the newer of the two entries of kind 18.
  EXPECT_EQ(a.connections.KindAt(0), 25);
  Connection older(18, &a, &b);
  EXPECT_EQ(a.deleteFromConnectionList(older), 0);
  EXPECT_EQ(a.GetConnection(18), &c);
  EXPECT_EQ(a.deleteFromConnectionList(older), 1);
  Connection newer(18, &a, &c);
  EXPECT_EQ(a.deleteFromConnectionList(newer), 0);
  EXPECT_EQ(a.GetConnection(18), nullptr);
  EXPECT_EQ(a.GetConnection(25), &b);
  // The mirrors stay until the reverse lists are cleaned by hand.
  EXPECT_EQ(b.deleteFromReverseConnectionList(older), 0);
  // The mirrors in b and c have lost their connections in a. Left in place, they would end the
  // process when b and c are destroyed at the end of the test.
  EXPECT_EQ(c.deleteFromReverseConnectionList(newer), 0);
  EXPECT_EQ(c.deleteFromReverseConnectionList(newer), 1);
}

TEST(CompartmentConnections, DeletingUnlinksFromTheWholeWiredLevel) {
  auto cube = MakeCube(3, 3, 3);
  cube->SetAll(1.0f);
  std::vector<Compartment*> table;
  auto list = BuildFinestLevel(cube.get(), &table);
  Compartment* centre = At(table, *cube, 1, 1, 1);
  // In a full 3 x 3 x 3 cube the centre touches 27 - 1 = 26 voxels, and a corner touches the rest
  // of its 2 x 2 x 2 block, 8 - 1 = 7.
  ASSERT_EQ(centre->connections.Count(), 26);
  ASSERT_EQ(centre->reverseConnections.Count(), 26);
  EXPECT_EQ(At(table, *cube, 0, 0, 0)->connections.Count(), 7);
  auto it = std::find(list->compartments.begin(), list->compartments.end(), centre);
  list->eraseElement(it);
  EXPECT_EQ(list->nrOfCompartments, 26);
  // From here on centre serves only as an address to compare with. The table still holds it, so
  // its entry for voxel (1, 1, 1) must not be used.
  for (const Compartment* c : list->compartments) {
    for (int i = 0; i < c->connections.Count(); ++i) EXPECT_NE(c->connections.PeerAt(i), centre);
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      EXPECT_NE(c->reverseConnections.PeerAt(i), centre);
  }
  ExpectConsistent(*list);
  // A corner lost only the centre.
  EXPECT_EQ(At(table, *cube, 0, 0, 0)->connections.Count(), 6);
}

TEST(CompartmentConnections, DeletingEveryCompartmentInAnyOrderEndsNormally) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    auto cube = MakeCube(4, 3, 3);
    cube->SetAll(1.0f);
    auto list = BuildFinestLevel(cube.get());
    std::vector<Compartment*> order(list->compartments.begin(), list->compartments.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    for (size_t k = 0; k < order.size(); ++k) {
      // The victims come in shuffled order, so each one's place in the list is looked up anew just
      // before it is erased.
      auto it = std::find(list->compartments.begin(), list->compartments.end(), order[k]);
      list->eraseElement(it);
      // The check compares every link with the whole list, so it runs only after some removals: k
      // = 0, 7, 14, 21, 28 and 35 of the 36 compartments, the last on an empty level.
      if (k % 7 == 0) ExpectConsistent(*list);
    }
    EXPECT_TRUE(list->compartments.empty());
    EXPECT_EQ(list->nrOfCompartments, 0);
  }
}

TEST(CompartmentConnectionsDeathTest, BrokenMirrorEndsTheProcess) {
  // Each EXPECT_EXIT statement runs in a child process, so the exit and the half links stay there
  // and the test goes on. The compartment to be freed is on the heap, so that its delete happens
  // while its partner is still alive.
  auto cube = MakeCube(2, 1, 1);
  // An own connection whose mirror is gone.
  EXPECT_EXIT(
      {
        Compartment a(cube.get(), 1, V(0, 0, 0), V(1, 1, 1), nullptr, -1);
        Compartment* b = new Compartment(cube.get(), 1, V(1, 0, 0), V(1, 1, 1), nullptr, -1);
        b->SetNeigbour(&a, 21);
        Connection c(21, b, &a);
        a.deleteFromReverseConnectionList(c);
        delete b;
      },
      testing::ExitedWithCode(1),
      "Try to delete from ReverseConnection List!\nI was looking:\n----Connection----\nKind:21\n"
      ".*Could not find entry, quit!!!");
  // A mirror whose connection is gone.
  EXPECT_EXIT(
      {
        Compartment* a = new Compartment(cube.get(), 1, V(0, 0, 0), V(1, 1, 1), nullptr, -1);
        Compartment b(cube.get(), 1, V(1, 0, 0), V(1, 1, 1), nullptr, -1);
        b.SetNeigbour(a, 21);
        Connection c(21, &b, a);
        b.deleteFromConnectionList(c);
        delete a;
      },
      testing::ExitedWithCode(1), "I was looking for:\n----Connection----.*Could not find entry, quit!!!");
  // A child position without a father: the wiring of faces starts from the father, so it ends the
  // process when there is none.
  EXPECT_EXIT(
      {
        Compartment a(cube.get(), 1, V(0, 0, 0), V(1, 1, 1), nullptr, 0);
        a.FindAndSetMyNeigbours6();
      },
      testing::ExitedWithCode(1), "Cant find father, quit!!!");
}

TEST(CompartmentWiring, FacesOfChildrenComeFromTheFatherAndEdgesFromFaces) {
  auto cube = MakeCube(4, 4, 4);
  Compartment father(cube.get(), 1, V(0, 0, 0), V(4, 4, 4), nullptr, -1);
  std::vector<std::unique_ptr<Compartment>> kids;
  for (int p = 0; p < 8; ++p) {
    // The bits of p give the octant: bit 0 is x, bit 1 is y and bit 2 is z. Child 5, binary 101,
    // starts at (2, 0, 2).
    kids.push_back(std::make_unique<Compartment>(cube.get(), 2,
                                                 V(2 * (p & 1), 2 * ((p >> 1) & 1), 2 * (p >> 2)),
                                                 V(2, 2, 2), &father, p));
    father.SetSon(kids.back().get(), p);
  }
  // Wiring waits until all eight sons are set, because a child reaches its siblings through the
  // father; child 0 would miss 1, 2 and 4 if it were wired right after its own creation.
  for (auto& k : kids) k->FindAndSetMyNeigbours6();
  // Child 0: sibling 2 as Back (20), sibling 1 as Right (18), sibling 4 as Bottom (34);
  // nothing beyond the father's box.
  EXPECT_EQ(kids[0]->GetConnection(20), kids[2].get());
  EXPECT_EQ(kids[0]->GetConnection(18), kids[1].get());
  EXPECT_EQ(kids[0]->GetConnection(34), kids[4].get());
  EXPECT_EQ(kids[0]->GetConnection(25), nullptr);
  EXPECT_EQ(kids[0]->GetConnection(17), nullptr);
  // Child 7 starts at (2, 2, 2), so its siblings lie on the lower side of each axis: 5 in y, 6 in
  // x and 3 in z.
  EXPECT_EQ(kids[7]->GetConnection(25), kids[5].get());
  EXPECT_EQ(kids[7]->GetConnection(21), kids[6].get());
  EXPECT_EQ(kids[7]->GetConnection(17), kids[3].get());
  EXPECT_EQ(kids[7]->connections.Count(), 4);  // father + three siblings

  // On a level wired with faces only, the 27 wiring finds what direct wiring gives.
  auto full = MakeCube(3, 3, 3);
  full->SetAll(1.0f);
  std::vector<Compartment*> direct;
  auto reference = BuildFinestLevel(full.get(), &direct);
  auto faceCube = MakeCube(3, 3, 3);
  faceCube->SetAll(1.0f);
  std::vector<Compartment*> faces;
  auto level = BuildFinestLevel(faceCube.get(), &faces);
  for (Compartment* c : level->compartments)
    for (short k = 9; k <= 34; ++k) {
      // The six face kinds stay; the other 20 of the 26 are removed, leaving a level that knows
      // faces only.
      if (k == 17 || k == 18 || k == 20 || k == 21 || k == 25 || k == 34) continue;
      while (Compartment* n = c->GetConnection(k)) {
        // Both halves go together, and the loop asks again until no link of this kind is left.
        Connection con(k, c, n);
        c->deleteFromConnectionList(con);
        n->deleteFromReverseConnectionList(con);
      }
    }
  // The type is set by hand to match the stripped links. Left at 26, SetNeigbours27 would return 1
  // without wiring, as the call at the end of this test shows.
  level->neigbourhoodType = 6;
  ASSERT_EQ(level->SetNeigbours27(), 0);
  EXPECT_EQ(level->neigbourhoodType, 26);
  for (int i = 0; i < 27; ++i)
    for (short k = 9; k <= 34; ++k) {
      const Compartment* want = direct[i]->GetConnection(k);
      const Compartment* got = faces[i]->GetConnection(k);
      // The two tables belong to different levels, so pointers cannot be compared. First both must
      // be null or both set, which also guards the reads below.
      ASSERT_EQ(want == nullptr, got == nullptr) << "voxel " << i << " kind " << k;
      if (want != nullptr) {
        // Packs the start into one number; each coordinate is 0 to 2, so (1, 2, 0) gives 120 and
        // no two voxels share a value.
        EXPECT_EQ(want->start[1] * 100 + want->start[2] * 10 + want->start[3],
                  got->start[1] * 100 + got->start[2] * 10 + got->start[3]);
      }
    }
  ExpectConsistent(*level);
  testing::internal::CaptureStdout();
  EXPECT_EQ(level->SetNeigbours27(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "List is already a 26 neigborhood list\n");
}

TEST(CompartmentLookups, NeighboursOfNeighboursTryTheOtherOrders) {
  auto cube = MakeCube(3, 3, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  Compartment* origin = At(t, *cube, 0, 0, 0);
  // On this level kind 18 steps to x + 1 and kind 25 to y + 1, so the path runs (0, 0, 0), (1, 0,
  // 0), (1, 1, 0).
  EXPECT_EQ(origin->NeigbourOfNeigbour(18, 25), At(t, *cube, 1, 1, 0));
  EXPECT_EQ(origin->NeigbourOfNeigbour(21, 25), nullptr);   // left exists not, front-left neither
  EXPECT_EQ(origin->NeigbourOfNeigbour(25, 21), nullptr);   // front exists, its left does not
  EXPECT_EQ(origin->NeigbourOfNeigbour(20, 18), nullptr);
  EXPECT_EQ(origin->NeigbourOfNeigbour(20, 25), origin);  // front, then its back
  EXPECT_EQ(origin->NeigbourOfNeigbourOfNeigbour(18, 18, 25), At(t, *cube, 2, 1, 0));
  // The cube is one voxel deep, so the step of kind 34 fails in whatever order the three are
  // tried.
  EXPECT_EQ(origin->NeigbourOfNeigbourOfNeigbour(34, 18, 25), nullptr);
}

TEST(CompartmentFlags, SurfaceSingleAndBoundaryTests) {
  auto cube = MakeCube(3, 3, 3);
  (*cube)(1, 1, 1) = 0.7f;
  Compartment one(cube.get(), 1, V(1, 1, 1), V(1, 1, 1), nullptr, -1);
  one.IsThereStructureOnMySurface(0.5);
  EXPECT_EQ(one.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE | LOCKED);
  // The second call also takes back both flags set by the first, so the result follows the latest
  // threshold.
  one.IsThereStructureOnMySurface(0.7);
  EXPECT_EQ(one.flags & (STRUCTUREONMYSURFACE | LOCKED), 0);

  Compartment box(cube.get(), 1, V(0, 0, 0), V(3, 3, 3), nullptr, -1);
  box.IsThereStructureOnMySurface(0.5);  // the only bright voxel is inside
  EXPECT_EQ(box.flags & (STRUCTUREONMYSURFACE | LOCKED), 0);
  (*cube)(0, 2, 1) = 0.9f;
  box.IsThereStructureOnMySurface(0.5);
  // Voxel (0, 2, 1) lies on the box's faces, so it counts where the inner one did not. LOCKED
  // stays unset here, unlike for the compartment of a single voxel.
  EXPECT_EQ(box.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE);

  auto full = MakeCube(3, 3, 3);
  full->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(full.get(), &t);
  Compartment* centre = At(t, *full, 1, 1, 1);
  struct Case {
    short type;
    int result, count, boundary;
  };
  for (const Case& c : {Case{26, 0, 26, 0}, Case{18, 0, 18, 0}, Case{6, 0, 6, 0}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(centre->AmIABoundaryComp(c.type), c.result);
    EXPECT_EQ(centre->nrOfNeigbours, c.count);
    EXPECT_EQ(centre->flags & BOUNDARYCOMP, c.boundary);
  }
  Compartment* corner = At(t, *full, 0, 0, 0);
  // The return value tells only whether the type was accepted; the answer is in the flag. The
  // corner has 7 neighbours where 26 are asked for, so it is boundary although the call returns 0.
  EXPECT_EQ(corner->AmIABoundaryComp(26), 0);
  EXPECT_EQ(corner->nrOfNeigbours, 7);
  EXPECT_EQ(corner->flags & BOUNDARYCOMP, BOUNDARYCOMP);
  // A count no voxel can have, to show that the refused type 7 leaves the stored count alone.
  corner->nrOfNeigbours = 99;
  EXPECT_EQ(corner->AmIABoundaryComp(7), 1);
  EXPECT_EQ(corner->nrOfNeigbours, 99);

  // A centre with only its six faces.
  for (short k = 9; k <= 34; ++k) {
    if (k == 17 || k == 18 || k == 20 || k == 21 || k == 25 || k == 34) continue;
    Compartment* n = centre->GetConnection(k);
    Connection con(k, centre, n);
    centre->deleteFromConnectionList(con);
    n->deleteFromReverseConnectionList(con);
  }
  EXPECT_EQ(centre->AmIABoundaryComp(26), 0);
  EXPECT_EQ(centre->nrOfNeigbours, 6);
  EXPECT_EQ(centre->flags & BOUNDARYCOMP, BOUNDARYCOMP);
  // With the default argument the six faces are enough, so the flag set by the call for 26 is
  // cleared again.
  EXPECT_EQ(centre->AmIABoundaryComp(), 0);
  EXPECT_EQ(centre->flags & BOUNDARYCOMP, 0);

  for (Compartment* c : list->compartments) c->flags = 0;
  centre->AmIASingleOrDoIHaveNeigbours();
  EXPECT_TRUE(centre->flags & SINGLE);
  // This must be a face neighbour: the centre lost its edge and corner links above and would no
  // longer see a flag set there.
  At(t, *full, 1, 1, 2)->flags |= STRUCTUREONMYSURFACE;
  centre->AmIASingleOrDoIHaveNeigbours();
  EXPECT_FALSE(centre->flags & SINGLE);
}

TEST(CompartmentGeometry, PointsInTheBoxAndGuardedVoxelAccess) {
  auto cube = MakeCube(4, 4, 4);
  Compartment c(cube.get(), 1, V(1, 2, 0), V(2, 2, 3), nullptr, -1);
  // The box covers x 1 to 2, y 2 to 3 and z 0 to 2; start + size is the first place outside.
  EXPECT_EQ(c.IsPointInCompartment(1, 2, 0), 1);
  EXPECT_EQ(c.IsPointInCompartment(2, 3, 2), 1);
  EXPECT_EQ(c.IsPointInCompartment(3, 3, 2), 0);
  EXPECT_EQ(c.IsPointInCompartment(2, 4, 2), 0);
  EXPECT_EQ(c.IsPointInCompartment(V(2, 3, 3)), 0);
  EXPECT_EQ(c.IsPointInCompartment(V(0, 2, 0)), 0);

  // Access is relative to the compartment's start, so (1, 1, 2) is cube voxel (1 + 1, 2 + 1, 0 +
  // 2) = (2, 3, 2).
  c(1, 1, 2) = 0.25f;
  EXPECT_FLOAT_EQ((*cube)(2, 3, 2), 0.25f);
  EXPECT_FLOAT_EQ(c[V(1, 1, 2)], 0.25f);
  testing::internal::CaptureStderr();
  float& inCube = c(2, 0, 0);  // outside the compartment, inside the cube
  float& outside = c(10, 10, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  // Addresses are compared, since equal values would not prove that it is the same voxel.
  EXPECT_EQ(&inCube, &(*cube)(3, 2, 0));
  EXPECT_NE(err.find("Access without a valid range!\nx,y,z=2,0,0\nSize\n"), std::string::npos);
  outside = 5.0f;  // lands in scratch, not past the cube
  EXPECT_FLOAT_EQ(cube->maxValue(), 0.25f);
}
