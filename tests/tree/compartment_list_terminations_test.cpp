/*
 * Tests how a compartment list finds the cell body and the dendrite terminations. The tests build
 * a finest level from a small cube, and most then set a body and compute distances and shells from
 * it before a search fills buttonCompList and pruning shortens it. Those steps build on each
 * other, so their order matters. Results are checked through the flags on the compartments, the
 * order of the lists and the exact text printed to stdout. Where a faster form exists, it is
 * compared with a plain one over the same cube.
 */
#include "tree/compartment_list.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "tests/tree/finest_level.h"
#include "tests/tree/shapes.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;
using treetest::SetBody;

namespace {

// Shared by the tests that install Record as callback, so they clear it before a search whose
// reports they check.
std::vector<int> progress;
int Record(int p) {
  progress.push_back(p);
  return 0;
}

// Body, chamfer distances and shells as the pipeline prepares them.
void Prepare(CompartmentList& list, Compartment* body) {
  // The body has to be known first, since both distance calculations start from it. The shell
  // index comes last because it groups compartments by their shell distance.
  SetBody(list, body);
  list.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  list.CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  list.CalcualteAndSetIndex_shellModel();
}

}  // namespace

TEST(CellBody, GrowsWhileOnePieceDominatesItsShell) {
  // Body at (2,0): shell 1 is one row of three, shell 2 splits in two equal pieces.
  auto cube = MakeCube(5, 4, 1);
  for (auto [x, y] : {std::pair{2, 0}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {4, 2}}) (*cube)(x, y, 0) = 1.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  Prepare(*list, At(t, *cube, 2, 0, 0));
  std::list<Vector<double>> spheres;
  testing::internal::CaptureStdout();
  // Shell 2 consists of (0,2) and (4,2), which do not touch. Each piece holds 1 of 2 voxels,
  // exactly 50 percent, and that is not enough to go on.
  list->DetectCellbody(&spheres, 50);
  const std::string out = testing::internal::GetCapturedStdout();
  // Shell 2 is still announced before the growth stops there.
  EXPECT_EQ(out, "Distanz:   1\n\n\nDistanz:   2\n\n\nsind wir noch da?\n");
  for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {3, 1}}) EXPECT_TRUE(At(t, *cube, x, y, 0)->flags & CELLBODY);
  EXPECT_FALSE(At(t, *cube, 0, 2, 0)->flags & CELLBODY);
  EXPECT_FALSE(At(t, *cube, 4, 2, 0)->flags & CELLBODY);
  EXPECT_FALSE(At(t, *cube, 2, 0, 0)->flags & CELLBODY);  // the body itself is not flagged
  // One record per flagged compartment: the three voxels of shell 1, without the body.
  ASSERT_EQ(spheres.size(), 3u);
  // Records go to the front: the last of bucket 1 (voxel (1,1)) comes first.
  EXPECT_DOUBLE_EQ(spheres.front()[1], 1.0);
  EXPECT_DOUBLE_EQ(spheres.front()[2], 1.0);
  EXPECT_DOUBLE_EQ(spheres.front()[4], 0.5);  // a lone voxel gives half the spacing
}

// The compact points hold what the list of vectors holds, in the same order,
// on plane and volume cubes with unequal spacings.
TEST(CellBody, CompactPointsEqualTheListOfVectors) {
  struct Shape {
    const char* name;
    int sx, sy, sz;
    double spx, spy, spz;
  };
  // The ball of radius 3 fits both shapes: around (4,4,3) it touches z = 0 and z = 6, and in the
  // plane it becomes a disc around (5,5,0).
  const Shape kShapes[] = {
      {"volume", 9, 9, 7, 0.5, 1.25, 2.0},
      {"plane", 11, 11, 1, 0.7, 1.3, 1.0},
  };
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    auto cube = MakeCube(s.sx, s.sy, s.sz, s.spx, s.spy, s.spz);
    const int cx = s.sx / 2, cy = s.sy / 2, cz = s.sz / 2;
    for (int z = 0; z < s.sz; ++z)
      for (int y = 0; y < s.sy; ++y)
        for (int x = 0; x < s.sx; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= 9) (*cube)(x, y, z) = 1.0f;
    std::list<Vector<double>> spheres;
    CellBodyPoints points;
    // The level is built anew for the second round, because detection sets CELLBODY flags and both
    // forms must start from the same state.
    for (int round = 0; round < 2; ++round) {
      std::vector<Compartment*> t;
      auto list = BuildFinestLevel(cube.get(), &t);
      Prepare(*list, At(t, *cube, cx, cy, cz));
      testing::internal::CaptureStdout();
      if (round == 0)
        list->DetectCellbody(&spheres, 50);
      else
        list->DetectCellbody(&points, 50);
      testing::internal::GetCapturedStdout();
    }
    // Makes sure that the loop below has something to compare.
    ASSERT_GT(spheres.size(), 1u);
    ASSERT_EQ(points.size(), spheres.size());
    auto p = points.begin();
    for (const Vector<double>& v : spheres) {
      // Components count from 1. They are compared for exact equality, so both forms have to do
      // the same arithmetic and not merely come close.
      for (int i = 1; i <= 4; ++i) EXPECT_EQ((*p)[i], v[i]) << "component " << i;
      ++p;
    }
  }
}

TEST(CellBody, EmptyShellsAndMissingLabelsDoNotStopOrBreakIt) {
  auto cube = treetest::RodCube(4);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  SetBody(*list, At(t, *cube, 0, 1, 1));
  list->CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  list->arrangeList();  // buckets without label paths
  // The rod of 4 with the body at x = 0 fills shells 1 to 3. Shells 4 and 5 have no bucket and
  // give the two "Liste leer!1" lines.
  list->maxShell = 5;   // and two shells beyond the last bucket
  testing::internal::CaptureStdout();
  // With a null list no points are recorded, but the flags are still set.
  list->DetectCellbody(nullptr, 50);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Distanz:   1\n\n\nDistanz:   2\n\n\nDistanz:   3\n\n\nListe leer!1\nListe leer!1\n"
            "sind wir noch da?\n");
  // The far end lies in shell 3, so the missing labels did not stop the growth early.
  EXPECT_TRUE(At(t, *cube, 3, 1, 1)->flags & CELLBODY);
}

TEST(Terminations, EqualNeighboursKeepTheLooseButNotTheSharpMaximum) {
  auto cube = treetest::RodCube(4);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  // After the next line the distances along the rod are 0, 1, 3, 3.
  for (int x = 0; x < 4; ++x) At(t, *cube, x, 1, 1)->distance = x;
  At(t, *cube, 2, 1, 1)->distance = 3;  // 2 and 3 share the largest distance
  testing::internal::CaptureStdout();
  // The loose search drops a compartment when a neighbour is strictly farther. That removes x = 0
  // and x = 1, while x = 2 and x = 3 are equal and both stay.
  list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Detected 2 dendrite terminations using a 27 neigbourhood (>).\n");
  EXPECT_EQ(list->buttonCompList,
            (std::list<Compartment*>{At(t, *cube, 3, 1, 1), At(t, *cube, 2, 1, 1)}));
  list->buttonCompList.clear();
  testing::internal::CaptureStdout();
  // The sharp search also drops a compartment with an equal neighbour, so x = 2 and x = 3 rule
  // each other out and nothing is found.
  list->SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Detected 0 dendrite terminations using 27 neigbours and sharp distance (>=).\n");
  // No ENDPOINT flag is set after the sharp search, not even on the two compartments the loose
  // search had found.
  for (const Compartment* c : list->compartments) EXPECT_FALSE(c->flags & ENDPOINT);
}

TEST(Terminations, SearchVariantsMessagesAndUnreachedCompartments) {
  auto cube = treetest::RodCube(14);
  (*cube)(11, 1, 1) = 0.0f;
  (*cube)(12, 1, 1) = 0.0f;  // (13, 1, 1) is cut off from the rod
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t, 2);
  CompartmentList::EmptyCallBackFunction(0);
  list->callback = Record;
  Prepare(*list, At(t, *cube, 0, 1, 1));
  progress.clear();
  testing::internal::CaptureStdout();
  list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Threre are compartments which are not connected to the cellbody, they should be "
            "deleted!\nDetected 1 dendrite terminations using a 27 neigbourhood (>).\n");
  // 11 of 12 is 91.67 percent, cut to 91.
  EXPECT_EQ(progress, std::vector<int>{91});  // k = 11 of 12 only
  EXPECT_TRUE(At(t, *cube, 13, 1, 1)->flags & NOTCONNECTED);
  // A compartment out of reach is marked as such and does not become a termination, although it
  // has no farther neighbour.
  EXPECT_FALSE(At(t, *cube, 13, 1, 1)->flags & ENDPOINT);
  EXPECT_EQ(list->buttonCompList.front(), At(t, *cube, 10, 1, 1));

  progress.clear();
  testing::internal::CaptureStdout();
  // buttonCompList is not cleared between the searches of this test, so this one and the next
  // start with the entries already found.
  list->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Start detection of dendrite terminations using 6 neigbourhood.\n"
            "Detected 2 LokalMaxima using 6 neigbourhood..\n");
  // One report for each of the 12 compartments, the last at 12 of 12, in contrast to the single
  // report of the search above.
  EXPECT_EQ(progress.size(), 12u);
  EXPECT_EQ(progress.back(), 100);
  testing::internal::CaptureStdout();
  list->SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Start detection of dendrite terminations with the shell model\n"
            "Detected 3 LokalMaxima.\n");
}

TEST(Terminations, ProgressPercentStaysExactOnLargeVolumes) {
  // 11 of 14 is 78.57 percent, and the fraction is cut off, not rounded.
  EXPECT_EQ(ProgressPercent(11, 14), 78);
  // 26214400 times 100 is 2621440000, more than a 32-bit int can hold, so the product needs a
  // wider type.
  EXPECT_EQ(ProgressPercent(26214400, 26214400), 100);
  EXPECT_EQ(ProgressPercent(25000000, 26214400), 95);
  // A total of zero gives 0 instead of a division by zero.
  EXPECT_EQ(ProgressPercent(5, 0), 0);
}

TEST(Terminations, PruningRules) {
  // A rod of 12 along x from the body; terminations placed by hand.
  auto cube = treetest::RodCube(12);
  (*cube)(11, 2, 2) = 1.0f;  // corner neighbour of the rod's end
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  Prepare(*list, At(t, *cube, 0, 1, 1));
  // The five terminations are chosen so that the minimum distance of 4.0 and the radius of 1.5
  // decide differently about them. near, at 3, fails the first rule.
  Compartment* near = At(t, *cube, 3, 1, 1);    // 3 from the body
  // At exactly 4 it passes the minimum distance, so it is the radius rule that removes it: the
  // voxel at x = 5 is 1.0 away and farther from the body.
  Compartment* edge = At(t, *cube, 4, 1, 1);    // exactly the minimum away
  Compartment* inner = At(t, *cube, 7, 1, 1);   // a farther voxel within r
  Compartment* end = At(t, *cube, 11, 1, 1);
  // It lies sqrt(2) from end, inside the radius of 1.5. No compartment within that radius is
  // farther from the body, so it is the one that survives.
  Compartment* corner = At(t, *cube, 11, 2, 2);  // 1.41 from end, farther from the body
  for (Compartment* c : {near, edge, inner, end, corner}) {
    c->flags |= ENDPOINT;
    list->buttonCompList.push_back(c);
  }
  testing::internal::CaptureStdout();
  list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(4.0, 1.5);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string expected =
      "Compartment:\n" + std::to_string(near->id) +
      " is not meaningfull because termination, to tight at cellbody.\n"
      "Compartment:\n" + std::to_string(edge->id) +
      "\nis not meaningfull because a in 1.5qm distance is bigger.\n"
      "Compartment:\n" + std::to_string(inner->id) +
      "\nis not meaningfull because a in 1.5qm distance is bigger.\n"
      "Compartment:\n" + std::to_string(end->id) +
      "\nis not meaningfull because a in 1.5qm distance is bigger.\n"
      "Finally detected 1 dendrite terminations\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(list->buttonCompList, std::list<Compartment*>{corner});
  EXPECT_FALSE(end->flags & ENDPOINT);
  EXPECT_EQ(list->nrOfCompartments, 13);  // pruning deletes no compartment
  // Eleven face steps from the body at 10 each.
  EXPECT_EQ(end->distance, 110);            // distances recomputed

  // The minimum distance stays at 4.0. The terminations used below lie 11 or more from the body,
  // so it does not affect them.
  auto prune = [&](double r) {
    testing::internal::CaptureStdout();
    list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(4.0, r);
    return testing::internal::GetCapturedStdout();
  };
  auto tooTight = [](const Compartment* c) {
    return "Compartment:\n" + std::to_string(c->id) +
           "\nis not meaningfull because to tight to another one.\n";
  };

  // r = 0 never removes; two terminations an edge apart: the later one goes.
  list->buttonCompList.clear();
  for (Compartment* c : {end, corner}) {
    c->flags |= ENDPOINT;
    list->buttonCompList.push_back(c);
  }
  // No distance is less than 0, so the radius rule is out of play and the rule about neighbouring
  // terminations is seen alone.
  EXPECT_EQ(prune(0.0), tooTight(corner) + "Finally detected 1 dendrite terminations\n");
  EXPECT_EQ(list->buttonCompList, std::list<Compartment*>{end});
  EXPECT_FALSE(corner->flags & ENDPOINT);

  // A compartment listed twice keeps one entry and stays a termination.
  list->buttonCompList.push_back(end);
  EXPECT_EQ(prune(0.0), tooTight(end) + "Finally detected 1 dendrite terminations\n");
  EXPECT_EQ(list->buttonCompList, std::list<Compartment*>{end});
  // Removing the second entry must not clear the flag, since the first entry still refers to the
  // same compartment.
  EXPECT_TRUE(end->flags & ENDPOINT);

  // An empty list passes every rule.
  list->buttonCompList.clear();
  EXPECT_EQ(prune(1.5), "Finally detected 0 dendrite terminations\n");
}

TEST(Terminations, RNeighbourhoodScansTheWholeList) {
  auto cube = treetest::RodCube(6);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  Prepare(*list, At(t, *cube, 0, 1, 1));
  Compartment* c = At(t, *cube, 2, 1, 1);
  // The next farther voxel, x = 3, is exactly 1.0 away. The comparison is strict, so r = 1.0
  // misses it and 1.01 finds it.
  EXPECT_EQ(list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, 1.0), 0);  // "< r"
  EXPECT_EQ(list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, 1.01), 1);
  At(t, *cube, 3, 1, 1)->flags |= NOTCONNECTED;
  // Unreached compartments are skipped. Within 1.5 that leaves x = 1, which is nearer to the body.
  EXPECT_EQ(list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, 1.5), 0);
  // The scan goes by position and not along connections, so it sees x = 4 at distance 2.0 beyond
  // the skipped voxel.
  EXPECT_EQ(list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, 2.5), 1);
}

// The first pruning rule removes exactly the terminations for which the
// whole-list scan finds a farther compartment within r, whatever the spacing
// and r: many terminations on a noisy blob with unreached pieces.
TEST(Terminations, PruningByRAgreesWithTheWholeListScan) {
  struct Case {
    double sx, sy, sz, r;
  };
  // The radii run from one that covers the whole cube to zero and a negative one, which can find
  // nothing. Unequal spacings make the reach in voxels differ from axis to axis.
  const Case cases[] = {{1, 1, 1, 5},    {1, 1, 1, 0.5},  {0.3, 0.3, 0.9, 2.2}, {2, 1, 3, 7},
                        {1, 1, 1, 1000}, {1, 1, 1, 0},    {1, 1, 1, -1},       {0.5, 2, 1, 1.5}};
  // With a minimum distance from the body the terminations near it are
  // pruned first and the farther ones are asked about by r alone.
  for (const double minDistance : {-1.0, 3.0})
  for (const Case& k : cases) {
    SCOPED_TRACE(minDistance);
    SCOPED_TRACE(k.r);
    SCOPED_TRACE(k.sx);
    auto cube = MakeCube(20, 18, 12, k.sx, k.sy, k.sz);
    unsigned seed = 99;
    for (int z = 0; z < 12; ++z)
      for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) {
          seed = seed * 1103515245u + 12345u;
          // A solid ball around the later body voxel (9,8,6), with about one voxel in five set
          // elsewhere. Some of that noise has no connection to the ball.
          const double d2 = (x - 9.0) * (x - 9) + (y - 8.0) * (y - 8) + (z - 6.0) * (z - 6);
          (*cube)(x, y, z) = d2 < 40 || (seed >> 16) % 5 == 0 ? 1.0f : 0.0f;
        }
    std::vector<Compartment*> t;
    auto list = BuildFinestLevel(cube.get(), &t);
    Prepare(*list, At(t, *cube, 9, 8, 6));
    std::vector<Compartment*> buttons;
    int i = 0;
    for (Compartment* c : list->compartments)
      if (i++ % 3 == 0 && c->distance < kNotReached) buttons.push_back(c);
    std::string expected;
    const Compartment* b = list->body;
    for (Compartment* c : buttons) {
      c->flags |= ENDPOINT;
      list->buttonCompList.push_back(c);
      // These are removed by the minimum distance before the radius is asked about, so they must
      // not appear in expected. With a minimum of -1 no distance is small enough and none are
      // near.
      const bool near = CubeNorm(*cube, b->start[1] - c->start[1], b->start[2] - c->start[2],
                                 b->start[3] - c->start[3]) < minDistance;
      if (!near && list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, k.r) == 1)
        expected += std::to_string(c->id) + " ";
    }
    testing::internal::CaptureStdout();
    list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(minDistance, k.r);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string removed;
    // Tells the messages of the radius rule apart from those of the other rules.
    const std::string tail = "qm distance is bigger.";
    for (size_t at = out.find("Compartment:\n"); at != std::string::npos;
         at = out.find("Compartment:\n", at + 1)) {
      // "Compartment:\n" is 13 characters long, so the id starts at at + 13. The radius message
      // puts its text on the line after the id, and that line is compared with tail. The message
      // about the cell body keeps id and text on one line, so the line looked at is the one after
      // it, which does not match.
      const size_t idEnd = out.find('\n', at + 13);
      const size_t lineEnd = out.find('\n', idEnd + 1);
      if (out.compare(lineEnd - tail.size(), tail.size(), tail) == 0)
        removed += out.substr(at + 13, idEnd - at - 13) + " ";
    }
    EXPECT_EQ(removed, expected);
    // Guards against a cube so sparse that the comparison would prove little.
    EXPECT_GT(buttons.size(), 100u);
  }
}

// A termination outside the box of the reached compartments (its own
// NOTCONNECTED flag left from an earlier body) still sees a farther
// compartment within r there, as the whole-list scan does.
TEST(Terminations, PruningByRLooksBeyondTheBoxOfTheReachedCompartments) {
  auto cube = treetest::RodCube(12);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  Prepare(*list, At(t, *cube, 11, 1, 1));
  // The body is at x = 11, so distances grow towards x = 0. Flagging x = 3 to 11 by hand leaves x
  // = 0 to 2 as the reached compartments.
  for (int x = 3; x <= 11; ++x) At(t, *cube, x, 1, 1)->flags |= NOTCONNECTED;
  struct Case {
    int x;
    double r;
    bool removed;
  };
  // The nearest reached compartment is x = 2. From x = 9 it is 7 away, so r = 7.5 finds it and r =
  // 7 does not. From x = 5 it is 3 away, with the same result for r = 4 and r = 3.
  const Case kCases[] = {{9, 10, true}, {9, 7.5, true}, {9, 7, false}, {5, 4, true}, {5, 3, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.x);
    SCOPED_TRACE(k.r);
    Compartment* c = At(t, *cube, k.x, 1, 1);
    // The whole-list scan is checked against the table first, so that the pruning below is
    // measured against a confirmed answer.
    ASSERT_EQ(list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(c, k.r), k.removed ? 1 : 0);
    list->buttonCompList.clear();
    c->flags |= ENDPOINT;
    list->buttonCompList.push_back(c);
    testing::internal::CaptureStdout();
    list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(-1.0, k.r);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(list->buttonCompList.empty(), k.removed);
    EXPECT_EQ((c->flags & ENDPOINT) == 0, k.removed);
  }
}

// The pipeline's sequence on the hand-made neurons finds their real tips.
TEST(Terminations, PipelineFindsTheTipsOfRodYAndBall) {
  struct Case {
    const char* name;
    std::unique_ptr<DataCube> (*make)();
    int bx, by, bz;
    size_t terminations;
  };
  // make takes no arguments, so the length is fixed in a lambda. It captures nothing and therefore
  // converts to a plain function pointer.
  auto rod = []() { return treetest::RodCube(20); };
  // The rod has its body at one end and so a single tip. The body of the Y and the centre of the
  // ball each leave two tips.
  const Case kCases[] = {{"rod", rod, 0, 1, 1, 1},
                         {"Y", treetest::YCube, 10, 0, 1, 2},
                         {"ball with rods", treetest::BallWithRodsCube, 12, 12, 6, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cube = c.make();
    std::vector<Compartment*> t;
    auto list = BuildFinestLevel(cube.get(), &t);
    testing::internal::CaptureStdout();
    list->MarkBoundaryCompartments();
    // The distances have to exist before the three steps that follow: the cell body grows over the
    // shells, the search compares distances, and the pruning shortens the list that the search
    // filled.
    Prepare(*list, At(t, *cube, c.bx, c.by, c.bz));
    std::list<Vector<double>> spheres;
    list->DetectCellbody(&spheres, 50);
    list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
    list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(6.0, 5.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Finally detected " + std::to_string(c.terminations) +
                       " dendrite terminations\n"),
              std::string::npos);
    EXPECT_EQ(list->buttonCompList.size(), c.terminations);
  }
}

TEST(Terminations, ShellModelCheckGroupsByShellAndPiece) {
  auto cube = MakeCube(5, 1, 1);
  for (int x = 0; x < 5; ++x) (*cube)(x, 0, 0) = 1.0f;
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  // The cube is a single row, so t is indexed directly by x and t[2] is the middle voxel. x = 0
  // and x = 4 are both in shell 2, but the body lies between them, so they are separate pieces.
  Prepare(*list, t[2]);
  for (int x : {0, 4, 1}) {
    t[x]->flags |= ENDPOINT;
    list->buttonCompList.push_back(t[x]);
  }
  testing::internal::CaptureStdout();
  list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Groups: {0} (shell 2, left piece), {4} (shell 2, right), {1}; newest first.
  EXPECT_EQ(out, "\n\nAusgabe:\n" + std::to_string(t[1]->id) + "\n\n\n" + std::to_string(t[4]->id) +
                     "\n\n\n" + std::to_string(t[0]->id) + "\n\n\n");
  // This check empties the list of terminations but leaves the ENDPOINT flags set.
  EXPECT_TRUE(list->buttonCompList.empty());
  EXPECT_TRUE(t[0]->flags & ENDPOINT);
}

TEST(Terminations, BoundaryMarking) {
  auto cube = treetest::RodCube(3);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  testing::internal::CaptureStdout();
  // Type 7 is no known neighbourhood. The message is still printed, but no compartment is marked.
  list->MarkBoundaryCompartments(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Mark boundary compartments with neigbourhoodType:7\n");
  for (const Compartment* c : list->compartments) EXPECT_EQ(c->flags, 0);
  testing::internal::CaptureStdout();
  list->MarkBoundaryCompartments();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mark boundary compartments\n");
  // The middle voxel has a neighbour on either side along the rod and empty voxels in the other
  // directions, which makes it a boundary compartment.
  EXPECT_EQ(At(t, *cube, 1, 1, 1)->nrOfNeigbours, 2);
  EXPECT_TRUE(At(t, *cube, 1, 1, 1)->flags & BOUNDARYCOMP);
  list->MarkBoundaryCompartments(18);
  // Two again and not four: the count starts afresh with each marking. The edge neighbours that
  // type 18 adds are empty here.
  EXPECT_EQ(At(t, *cube, 1, 1, 1)->nrOfNeigbours, 2);
}
