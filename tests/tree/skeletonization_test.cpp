/*
 * Checks the matching of a voxel's 3 x 3 x 3 neighbourhood against the templates of the 6 or the
 * 26 family, where a match means the voxel is deleteable. A neighbourhood comes in two forms, a
 * word with one bit per cell and a Primitive, and the helpers here build both in the same cell
 * order. The tests pin the template sets, compare the word, cell-by-cell and cached matchers, and
 * read neighbourhoods from compartments of small cubes. Bit 13, the centre, is set in every word.
 */
#include "tree/skeletonization.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tree/tree_fixtures.h"
#include "tree/multi_compartment_list.h"

namespace {

// Takes offsets from -1 to 1 and adds 1 to each before numbering the cell: (0, 0, 1) gives 9 + 3 +
// 2 = bit 14, one above the centre.
uint32_t Bit(int dx, int dy, int dz) { return 1u << (9 * (dx + 1) + 3 * (dy + 1) + (dz + 1)); }

// The centre is set even for an empty list, so a voxel without neighbours is the word with bit 13
// alone.
uint32_t Bits(const std::vector<Voxel>& offsets) {
  uint32_t bits = 1u << 13;
  for (const Voxel& o : offsets) bits |= Bit(o.x, o.y, o.z);
  return bits;
}

// The cells come out as 0 or 1, so in a comparison with a template any wildcard is the template's.
Primitive FromBits(uint32_t bits) {
  Primitive p;
  for (int i = 0; i < 27; ++i) p.Cell(i) = (bits >> i) & 1u;
  return p;
}

}  // namespace

TEST(Skeletonization, HoldsEveryDistinctSymmetricVariant) {
  struct Case {
    int type;
    size_t count;
  };
  // Type 7 names no family and must give an empty set rather than fall back to the default, which
  // is 6.
  const Case cases[] = {{6, 246}, {26, 576}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Skeletonization s(c.type);
    EXPECT_EQ(s.templates.size(), c.count);
  }
  EXPECT_EQ(Skeletonization().templates.size(), 246u);
}

TEST(Skeletonization, TemplatesAreDistinctAndClosedUnderTheCubeSymmetries) {
  for (int type : {6, 26}) {
    SCOPED_TRACE(type);
    Skeletonization s(type);
    const int bases = type == 6 ? 13 : 22;
    std::vector<const Primitive*> all(s.templates.begin(), s.templates.end());
    for (size_t i = 0; i < all.size(); ++i) {
      // Variants carry the number of the base they came from, so the 576 templates of the 26
      // family share the ids 1 to 22.
      EXPECT_GE(all[i]->id, 1);
      EXPECT_LE(all[i]->id, bases);
      for (size_t j = i + 1; j < all.size(); ++j) ASSERT_EQ(TheyAreTheSame(*all[i], *all[j]), 0);
    }
    auto contains = [&](const Primitive& p) {
      for (const Primitive* t : all)
        if (TheyAreTheSame(*t, p)) return true;
      return false;
    };
    for (int nr = 1; nr <= bases; ++nr) EXPECT_TRUE(contains(Primitive(nr, type))) << nr;
    // A quarter turn about each axis and a mirror map the set onto itself.
    for (const Primitive* t : all) {
      Primitive a = *t;
      a.Rotate(3, 90);
      Primitive b = *t;
      b.Rotate(1, 90);
      Primitive c = *t;
      c.Mirror(2);
      ASSERT_TRUE(contains(a) && contains(b) && contains(c));
    }
  }
}

TEST(Skeletonization, MatchesNeighbourhoodsAsTheFamiliesDefine) {
  std::vector<Voxel> flat;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 0; ++dz)
        if (dx != 0 || dy != 0 || dz != 0) flat.push_back({dx, dy, dz});
  ASSERT_EQ(flat.size(), 17u);
  std::vector<Voxel> full;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz)
        if (dx != 0 || dy != 0 || dz != 0) full.push_back({dx, dy, dz});
  struct Case {
    const char* name;
    std::vector<Voxel> neighbours;
    bool six;
    bool twentySix;
  };
  // The middle of a line holds its two ends together, so neither family may match it. A lone
  // corner neighbour counts for the 26 family only.
  const std::vector<Case> cases = {
      {"no neighbour", {}, false, false},
      {"top face", {{0, 0, 1}}, true, true},
      {"bottom face", {{0, 0, -1}}, true, true},
      {"left face", {{-1, 0, 0}}, true, true},
      {"right face", {{1, 0, 0}}, true, true},
      {"back face", {{0, -1, 0}}, true, true},
      {"front face", {{0, 1, 0}}, true, true},
      {"straight line", {{0, 0, -1}, {0, 0, 1}}, false, false},
      {"line along x", {{-1, 0, 0}, {1, 0, 0}}, false, false},
      {"corner", {{1, 1, 1}}, false, true},
      {"other corner", {{-1, 1, -1}}, false, true},
      {"flat surface", flat, true, true},
      {"all 26", full, false, true},
  };
  Skeletonization six(6);
  Skeletonization twentySix(26);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bits = Bits(c.neighbours);
    EXPECT_EQ(six.MatchesBits(bits), c.six);
    EXPECT_EQ(twentySix.MatchesBits(bits), c.twentySix);
    Primitive p = FromBits(bits);
    EXPECT_EQ(six.IsPrimitivetDeleteable(&p), c.six ? 1 : 0);
    EXPECT_EQ(twentySix.IsPrimitivetDeleteable(&p), c.twentySix ? 1 : 0);
  }
  Skeletonization none(7);
  EXPECT_FALSE(none.MatchesBits(Bits({{0, 0, 1}})));
}

TEST(Skeletonization, CacheGivesTheSameAnswersAsTheFullMatch) {
  Skeletonization s(26);
  std::mt19937 random(7);
  std::vector<uint32_t> words;
  // The mask keeps the 27 cell bits, and the centre is then forced on.
  for (int i = 0; i < 20000; ++i) words.push_back((random() & ((1u << 27) - 1)) | (1u << 13));
  // Sparse neighbourhoods match far more often; mix them in.
  for (int i = 0; i < 20000; ++i)
    words.push_back((random() & random() & random() & ((1u << 27) - 1)) | (1u << 13));
  // The second round repeats the words of the first, so answers kept in the cache are tested as
  // well as newly matched ones.
  for (int round = 0; round < 2; ++round)
    for (uint32_t w : words) ASSERT_EQ(s.CachedMatch(w), s.MatchesBits(w)) << w;
}

TEST(Skeletonization, WordMatchingAgreesWithCellByCellMatching) {
  std::mt19937 random(11);
  std::vector<uint32_t> words;
  for (int i = 0; i < 3000; ++i) {
    words.push_back((random() & ((1u << 27) - 1)) | (1u << 13));
    // Three draws joined by AND leave a bit set one time in eight, which is about 26 / 8 = 3
    // neighbours against 13 in the line before.
    words.push_back((random() & random() & random() & ((1u << 27) - 1)) | (1u << 13));
  }
  for (int type : {6, 26}) {
    SCOPED_TRACE(type);
    Skeletonization s(type);
    int matched = 0;
    for (uint32_t w : words) {
      const Primitive p = FromBits(w);
      // 0 can stand for no match because template ids start at 1.
      int first = 0;
      for (const Primitive* t : s.templates)
        if (*t == p) {
          first = t->id;
          break;
        }
      ASSERT_EQ(s.MatchesBits(w), first != 0) << w;
      matched += first != 0;
    }
    EXPECT_GT(matched, 100);  // the words reach both answers
  }
}

TEST(Skeletonization, ReadsTheNeighbourhoodOfACompartment) {
  auto cube = MakeCube(3, 3, 3);
  // Centre, its top face, the top-front edge and one corner.
  SetVoxels(*cube, {{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {0, 0, 0}});
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  Compartment* centre = CompartmentAt(*m.Finest(), 1, 1, 1);
  ASSERT_NE(centre, nullptr);
  Skeletonization s(26);

  // The caller owns the primitive it gets back, hence the deletes below.
  Primitive* p26 = s.CompartmentToPrimitive26(centre);
  EXPECT_EQ(TheyAreTheSame(*p26, FromBits(Bits({{0, 0, 1}, {0, 1, 1}, {-1, -1, -1}}))), 1);
  // The face chains reach the edge through the top face, but no face leads
  // to the corner.
  Primitive* p6 = s.CompartmentToPrimitive(centre);
  EXPECT_EQ(TheyAreTheSame(*p6, FromBits(Bits({{0, 0, 1}, {0, 1, 1}}))), 1);
  delete p26;
  delete p6;

  EXPECT_EQ(Skeletonization::NeighbourBits26(centre), Bits({{0, 0, 1}, {0, 1, 1}, {-1, -1, -1}}));
  EXPECT_EQ(s.IsCompartmentDeleteable26(centre), s.MatchesBits(Bits({{0, 0, 1}, {0, 1, 1}, {-1, -1, -1}})) ? 1 : 0);

  // The lone corner voxel has only the centre as a corner neighbour.
  Compartment* corner = CompartmentAt(*m.Finest(), 0, 0, 0);
  EXPECT_EQ(s.IsCompartmentDeleteable26(corner), 1);
  Skeletonization six(6);
  // No face leads from this voxel to another, so the 6 family sees a centre without neighbours,
  // which it does not match.
  EXPECT_EQ(six.IsCompartmentDeleteable(corner), 0);
  const int base = s.CompartmentIsDeleteableBy26(corner);
  EXPECT_GE(base, 1);
  EXPECT_LE(base, 22);
  // The base it names matches in one of its variants.
  bool found = false;
  Primitive* pc = s.CompartmentToPrimitive26(corner);
  // More than one base may fit a neighbourhood, so the id and the match are tested on the same
  // template.
  for (const Primitive* t : s.templates)
    if (t->id == base && *t == *pc) found = true;
  EXPECT_TRUE(found);
  delete pc;
}

TEST(Skeletonization, NamesNoBaseForAStraightLine) {
  auto cube = MakeCube(1, 1, 3);
  SetVoxels(*cube, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  Skeletonization s(26);
  Compartment* middle = CompartmentAt(*m.Finest(), 0, 0, 1);
  // Both z neighbours are set, bits 12 and 14; a result of 0 means that no base matches.
  EXPECT_EQ(s.CompartmentIsDeleteableBy26(middle), 0);
  EXPECT_EQ(s.IsCompartmentDeleteable26(middle), 0);
}

TEST(Skeletonization, WritesOneViewerFilePerBase) {
  Skeletonization s(26);
  std::string pattern = TempPath("base%02d.quirv");
  // The number in the pattern is the base's, so 1 to 22 give base01.quirv to base22.quirv.
  EXPECT_EQ(s.writeQuirva(&pattern[0]), 0);
  EXPECT_FALSE(ReadWholeFile(TempPath("base01.quirv")).empty());
  EXPECT_FALSE(ReadWholeFile(TempPath("base22.quirv")).empty());
  // A pattern is a name with one number, never a format.
  std::string bad = TempPath("base%s.quirv");
  EXPECT_EQ(s.writeQuirva(&bad[0]), 1);
}
