/*
 * Tests the thinning of compartment lists, which deletes compartments until a skeleton is left, on
 * small voxel cubes. The usual path is to fill a cube, build the finest list from it, set the
 * flags that protect compartments, run the thinning with stdout captured, and check the remaining
 * positions and the printed pass counts. The flags must be in place before the thinning starts,
 * because they decide what may go. One test runs a second, plain implementation over a voxel grid
 * in the same list order and expects the same voxels and the same deletions pass by pass.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tree/tree_fixtures.h"
#include "tree/compartment_list.h"
#include "tree/primitive.h"
#include "tree/skeletonization.h"

namespace {

using Position = std::tuple<int, int, int>;

// The coordinates sit at indices 1 to 3 of start, as x, y, z. A set forgets the list order and
// merges compartments with equal starts, so comparing its size with nrOfCompartments also rules
// out duplicates.
std::set<Position> Remaining(const CompartmentList& list) {
  std::set<Position> s;
  for (const Compartment* c : list.compartments) s.insert({c->start[1], c->start[2], c->start[3]});
  return s;
}

// Whether the compartments of a list form one piece over their connections.
bool OnePiece(const CompartmentList& list) {
  // An empty list counts as one piece. The return has to come first, since front() needs an
  // element.
  if (list.compartments.empty()) return true;
  // Flood fill from the first compartment. A compartment goes into work at the moment it first
  // enters seen, so loops in the connections cannot make the search run forever.
  std::set<const Compartment*> seen{list.compartments.front()};
  std::vector<const Compartment*> work{list.compartments.front()};
  while (!work.empty()) {
    const Compartment* c = work.back();
    work.pop_back();
    // Slots 9 to 34 are 26 connections, as many as a voxel has face, edge and corner neighbours. A
    // null slot means there is no neighbour in that direction.
    for (short k = 9; k <= 34; ++k) {
      const Compartment* n = c->GetConnection(k);
      if (n != nullptr && seen.insert(n).second) work.push_back(n);
    }
  }
  // A second piece leaves seen smaller than the list. A connection that still led to a compartment
  // outside the list would make it larger, which fails too.
  return seen.size() == list.compartments.size();
}

// Fills by linear index, so the box has no empty voxel and its surface is the border of the cube
// itself.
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
  // rfind with position 0 can match at the very start and nowhere else, so this checks a prefix.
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
  // The bar starts with 81 voxels. A connected path changes z by at most one per step, so getting
  // from z = 0 to z = 8 takes at least one voxel in each of the 9 slices.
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
  // Three corners of the box get one protecting flag each. The thinning must keep all three and
  // still leave them joined to the rest.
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
  // The list runs from the highest voxel index down. With x + 5 * y the indices are 24 for (4,4),
  // 20 for (0,4), 19 for (4,3) and 15 for (0,3).
  SetVoxels(*cube, {{0, 3, 0}, {4, 3, 0}, {0, 4, 0}, {4, 4, 0}});
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  CompartmentList& list = *m.Finest();
  // The rest of the test depends on this order, so it is asserted before the thinning.
  ASSERT_EQ(list.compartments.front(), CompartmentAt(list, 4, 4, 0));
  list.extractSkeleton2();
  // Once its partner is gone, the remaining voxel of a pair has no neighbour left and stays. The
  // expected voxels are therefore the later one of each pair in list order.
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
    // The callback lambda captures nothing and so cannot name the local count. It reaches it
    // through this static pointer, which must be set again in each round because calls is a new
    // variable there.
    static int* counter = nullptr;
    counter = &calls;
    // The comma expression counts the call and then returns 0.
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
    // The box has 63 voxels in 7 slices, so fewer than 21 left means fewer than three per slice on
    // average. This loop is not held to a path one voxel wide.
    EXPECT_LT(left.size(), 21u);
    EXPECT_TRUE(OnePiece(list));
    EXPECT_GE(calls, 2);
  }
}

TEST(Thinning, DiagnosticWritesTheNeighbourhoodOfLooseEnds) {
  const std::string dir = TestDir();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  // The diagnostic writes to relative paths under tmp, so the test moves into its own directory
  // and creates tmp there.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  mkdir("tmp", 0700);
  auto cube = MakeCube(3, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  MultiCompartmentList m(cube.get());
  m.createFinestCompartmentListFromScratch();
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.writeTestOutPut(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The ends of the row have one neighbour each. The list starts at the highest voxel index, so
  // the end at x = 2 is written as Nr1 and the end at x = 0 as Nr2.
  const int first = CompartmentAt(*m.Finest(), 2, 0, 0)->id;
  const int last = CompartmentAt(*m.Finest(), 0, 0, 0)->id;
  const std::string a = ReadWholeFile("tmp/singleneigbourId" + std::to_string(first) + "Nr1.quirv");
  const std::string b = ReadWholeFile("tmp/singleneigbourId" + std::to_string(last) + "Nr2.quirv");
  // Both files are read before this line because their paths are relative. The checks on their
  // content come afterwards, so a failed one cannot leave the process in the wrong directory.
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(a.rfind("QUIRVADATA\n", 0), 0u);
  EXPECT_NE(a.find("SIZE 16 12\n"), std::string::npos);
  EXPECT_FALSE(b.empty());
  EXPECT_NE(out.find("Skel Returns:1\n"), std::string::npos);
}

namespace {

// The thinning told step by step over a voxel grid: marks from voxel
// presence, the neighbourhood cell by cell, the templates matched one by one
// with the wildcard comparison, the scans in list order. Returns the voxels
// left and the deletion count of every pass ("A12 B0 ...").
struct GridThinning {
  // on shrinks while the scans run, whereas flags and order stay as the caller filled them. Both
  // on and flags are indexed by x + sx * (y + sy * z).
  int sx, sy, sz;
  std::vector<char> on;
  std::vector<int> flags;
  std::vector<int> order;  // voxel indices in list order

  // Positions outside the grid read as empty, so a voxel on the rim of the grid counts as
  // boundary.
  bool At(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < sx && y < sy && z < sz && on[x + sx * (y + sy * z)];
  }

  std::string Run() {
    static const Skeletonization skeleton(26);
    // The answer depends on nothing but the 27 cells, so it can be kept across runs and trials.
    static std::map<std::string, bool> seen;  // neighbourhoods already matched
    std::vector<int> count(on.size(), 0);
    std::vector<char> boundary(on.size(), 0);
    // Counts and boundary marks are taken once per pass and are not updated by the deletions that
    // follow until the next mark.
    auto mark = [&](int type) {
      for (int p : order) {
        if (!on[p]) continue;
        // Undoes the linear index. With sx = sy = 5, voxel 24 gives x = 4, y = 4, z = 0.
        const int x = p % sx, y = p / sx % sy, z = p / (sx * sy);
        count[p] = 0;
        boundary[p] = 0;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
              // The number of axes that differ: 1 is a face neighbour, 2 an edge neighbour, 3 a
              // corner neighbour. Type 6 looks at the first kind, type 18 at the first two, type
              // 26 at all three.
              const int away = (dx != 0) + (dy != 0) + (dz != 0);
              if (away == 0 || (type == 6 && away > 1) || (type == 18 && away > 2)) continue;
              if (At(x + dx, y + dy, z + dz))
                ++count[p];
              else
                boundary[p] = 1;
            }
      }
    };
    auto scan = [&](int most) {
      int deleted = 0;
      for (int p : order) {
        // A voxel goes if it has at most the given number of neighbours, lies on the boundary,
        // carries no protecting flag and matches a template.
        if (!on[p] || count[p] > most || !boundary[p] || (flags[p] & (BODY | ENDPOINT | NOTCONNECTED)))
          continue;
        const int x = p % sx, y = p / sx % sy, z = p / (sx * sy);
        Primitive cells;
        // The cells are read from the grid as it is now, so a deletion earlier in the same scan
        // changes later matches. x varies slowest: cell 13 is the voxel itself and cell 14 its
        // neighbour at z + 1.
        for (int i = 0; i < 27; ++i) cells.Cell(i) = At(x + i / 9 - 1, y + i / 3 % 3 - 1, z + i % 3 - 1);
        const std::string key(reinterpret_cast<const char*>(cells.dataField), 27);
        auto known = seen.find(key);
        if (known == seen.end()) {
          bool match = false;
          for (const Primitive* t : skeleton.templates)
            if ((*t == cells) != 0) {
              match = true;
              break;
            }
          known = seen.emplace(key, match).first;
        }
        if (known->second) {
          on[p] = 0;
          ++deleted;
        }
      }
      return deleted;
    };
    std::string passes;
    for (;;) {
      mark(6);
      int deleted = 0;
      // Voxels with few face neighbours go first. Six is the most a voxel can have, so the last
      // scan has no effective limit.
      for (int j = 1; j <= 6; ++j) deleted += scan(j);
      passes += "A" + std::to_string(deleted) + " ";
      // Any deletion sends the loop back to the face pass with fresh marks. The string therefore
      // ends in "A0 B0 C0 " when the loop stops.
      if (deleted > 0) continue;
      mark(18);
      deleted = scan(1 << 30);
      passes += "B" + std::to_string(deleted) + " ";
      if (deleted > 0) continue;
      mark(26);
      deleted = scan(1 << 30);
      passes += "C" + std::to_string(deleted) + " ";
      if (deleted > 0) continue;
      return passes;
    }
  }
};

// "A12 B0 ..." from the lines the thinning prints.
std::string PassCounts(const std::string& out) {
  std::string passes;
  for (size_t at = out.find("Deleted in "); at != std::string::npos;
       at = out.find("Deleted in ", at + 1)) {
    // "Deleted in " is 11 characters long, so this is the first digit of 6, 18 or 26. The count
    // follows the next colon, and atoi stops at the space after it.
    const char kind = out[at + 11];
    const size_t colon = out.find(':', at);
    passes += std::string(1, kind == '6' ? 'A' : kind == '1' ? 'B' : 'C') +
              std::to_string(std::atoi(out.c_str() + colon + 1)) + " ";
  }
  return passes;
}

}  // namespace

// Random clusters of balls and loose voxels, some terminations and some
// compartments out of reach: the thinning leaves exactly the voxels the
// step-by-step version leaves, pass for pass.
TEST(Thinning, LeavesWhatTheStepByStepThinningLeaves) {
  unsigned seed = 2024u;
  auto rnd = [&seed] {
    // A small generator of its own keeps the cubes the same from run to run. Unsigned arithmetic
    // wraps, and the shift and mask give 0 to 32767.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7fff);
  };
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    const int sx = 6 + rnd() % 10, sy = 6 + rnd() % 10, sz = 3 + rnd() % 8;
    auto cube = MakeCube(sx, sy, sz);
    for (int balls = 1 + rnd() % 5; balls > 0; --balls) {
      const int cx = rnd() % sx, cy = rnd() % sy, cz = rnd() % sz, r = 1 + rnd() % 4;
      for (int z = 0; z < sz; ++z)
        for (int y = 0; y < sy; ++y)
          for (int x = 0; x < sx; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r &&
                rnd() % 100 < 90)
              (*cube)(x, y, z) = 1.0f;
    }
    for (int i = 0; i < sx * sy * sz; ++i)
      if (rnd() % 100 < 8) (*cube)(i) = 1.0f;
    MultiCompartmentList m(cube.get());
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
    testing::internal::GetCapturedStdout();
    CompartmentList& list = *m.Finest();
    GridThinning ref{sx, sy, sz, std::vector<char>(static_cast<size_t>(sx) * sy * sz, 0),
                     std::vector<int>(static_cast<size_t>(sx) * sy * sz, 0), {}};
    // Even trials protect about every third compartment as a termination, odd trials about one in
    // 40, so both crowded and nearly free thinning occur.
    const int endEvery = trial % 2 == 0 ? 3 : 40;
    for (Compartment* c : list.compartments) {
      if (rnd() % endEvery == 0) c->flags |= ENDPOINT;
      if (rnd() % 50 == 0) c->flags |= rnd() % 2 == 0 ? BODY : NOTCONNECTED;
      const int p = c->start[1] + sx * (c->start[2] + sy * c->start[3]);
      ref.on[p] = 1;
      ref.flags[p] = c->flags;
      // Deletions depend on the scan order, so the reference takes over the order of the list, and
      // the flags after they are set.
      ref.order.push_back(p);
    }
    const std::string want = ref.Run();
    testing::internal::CaptureStdout();
    list.extractSkeleton2();
    const std::string got = PassCounts(testing::internal::GetCapturedStdout());
    EXPECT_EQ(got, want);
    std::set<int> left, wanted;
    for (const Compartment* c : list.compartments)
      left.insert(c->start[1] + sx * (c->start[2] + sy * c->start[3]));
    for (size_t p = 0; p < ref.on.size(); ++p)
      if (ref.on[p]) wanted.insert(static_cast<int>(p));
    EXPECT_EQ(left, wanted);
  }
}

// A compartment whose faces are all present is left to the later passes:
// the 18-neighbourhood pass takes it when an edge neighbour is missing, the
// 26-neighbourhood pass when only a corner is missing. Everything around it
// is kept as a termination.
TEST(Thinning, LaterPassesTakeWhatTheFacePassLeaves) {
  struct PassCase {
    const char* name;
    Voxel missing;
    const char* passes;
    bool centreLeft;
  };
  const PassCase kCases[] = {
      {"edge missing", {2, 2, 1}, "A0 B1 A0 B0 C0 ", false},
      {"corner missing", {2, 2, 2}, "A0 B0 C1 A0 B0 C0 ", false},
      {"nothing missing", {-1, -1, -1}, "A0 B0 C0 ", true},
  };
  for (const PassCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cube = SolidBox(3, 3, 3);
    if (c.missing.x >= 0) (*cube)(c.missing.x, c.missing.y, c.missing.z) = 0.0f;
    MultiCompartmentList m(cube.get());
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
    testing::internal::GetCapturedStdout();
    CompartmentList& list = *m.Finest();
    Compartment* centre = CompartmentAt(list, 1, 1, 1);
    // With its surroundings protected, the centre is the one compartment that can go, so a pass
    // count is 0 or 1.
    for (Compartment* k : list.compartments)
      if (k != centre) k->flags |= ENDPOINT;
    testing::internal::CaptureStdout();
    list.extractSkeleton2();
    EXPECT_EQ(PassCounts(testing::internal::GetCapturedStdout()), c.passes);
    // The centre is looked up again by position, because the earlier pointer may refer to a
    // deleted compartment.
    EXPECT_EQ(CompartmentAt(list, 1, 1, 1) != nullptr, c.centreLeft);
  }
}
