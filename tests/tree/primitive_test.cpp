/*
 * Checks a 3 x 3 x 3 cell pattern: its mirrors and rotations, the base patterns its constructors
 * load, its two kinds of comparison and its export to a viewer file. The symmetry test numbers the
 * cells, applies an operation and reads from each new cell which old one it took, so the expected
 * side is a plain index formula. In the base patterns a 2 is a wildcard for operator== but an
 * ordinary value for TheyAreTheSame. Cell 13 is the centre, and a 1 there shows that a constructor
 * found its base.
 */
#include "tree/primitive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// A primitive whose cell i holds the value i, so a symmetry operation shows
// which old cell each new cell took.
Primitive Numbered() {
  Primitive p;
  for (int i = 0; i < 27; ++i) p.Cell(i) = static_cast<unsigned char>(i);
  return p;
}

// Has to number the cells as Cell() does, with z running fastest: (0, 1, 2) is 0 + 3 + 2 = 5. The
// cases that change nothing would fail if the two orders differed.
int Flat(int x, int y, int z) { return 9 * x + 3 * y + z; }

}  // namespace

TEST(Primitive, SymmetryOperationsTakeTheTabledOldCell) {
  // op changes a primitive in place; old gives, for a new cell, the number of the cell whose value
  // it must now hold. After Mirror(1) the new cell (0, 1, 2) must hold Flat(2, 1, 2) = 23.
  struct Case {
    const char* name;
    std::function<void(Primitive&)> op;
    std::function<int(int, int, int)> old;
  };
  // Mirror with an axis outside 1 to 3 and Rotate by 45 must leave the cells as they were, and so
  // must an unknown axis with angle 0.
  const Case cases[] = {
      {"mirror 1", [](Primitive& p) { p.Mirror(1); }, [](int x, int y, int z) { return Flat(2 - x, y, z); }},
      {"mirror 2", [](Primitive& p) { p.Mirror(2); }, [](int x, int y, int z) { return Flat(x, 2 - y, z); }},
      {"mirror 3", [](Primitive& p) { p.Mirror(3); }, [](int x, int y, int z) { return Flat(x, y, 2 - z); }},
      {"mirror 0", [](Primitive& p) { p.Mirror(0); }, [](int x, int y, int z) { return Flat(x, y, z); }},
      {"mirror 4", [](Primitive& p) { p.Mirror(4); }, [](int x, int y, int z) { return Flat(x, y, z); }},
      {"rotate 1 90", [](Primitive& p) { p.Rotate(1, 90); }, [](int x, int y, int z) { return Flat(x, z, y); }},
      {"rotate 1 180", [](Primitive& p) { p.Rotate(1, 180); }, [](int x, int y, int z) { return Flat(x, y, 2 - z); }},
      {"rotate 1 270", [](Primitive& p) { p.Rotate(1, 270); }, [](int x, int y, int z) { return Flat(x, 2 - z, 2 - y); }},
      {"rotate 2 90", [](Primitive& p) { p.Rotate(2, 90); }, [](int x, int y, int z) { return Flat(z, y, x); }},
      {"rotate 2 180", [](Primitive& p) { p.Rotate(2, 180); }, [](int x, int y, int z) { return Flat(x, y, 2 - z); }},
      {"rotate 2 270", [](Primitive& p) { p.Rotate(2, 270); }, [](int x, int y, int z) { return Flat(2 - x, y, 2 - z); }},
      {"rotate 3 90", [](Primitive& p) { p.Rotate(3, 90); }, [](int x, int y, int z) { return Flat(y, x, z); }},
      {"rotate 3 180", [](Primitive& p) { p.Rotate(3, 180); }, [](int x, int y, int z) { return Flat(2 - x, y, z); }},
      {"rotate 3 270", [](Primitive& p) { p.Rotate(3, 270); }, [](int x, int y, int z) { return Flat(2 - y, 2 - x, z); }},
      {"rotate 1 45", [](Primitive& p) { p.Rotate(1, 45); }, [](int x, int y, int z) { return Flat(x, y, z); }},
      {"rotate 9 0", [](Primitive& p) { p.Rotate(9, 0); }, [](int x, int y, int z) { return Flat(x, y, z); }},
      {"rotate 3 90 twice", [](Primitive& p) { p.Rotate(3, 90); p.Rotate(3, 90); },
       [](int x, int y, int z) { return Flat(x, y, z); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Primitive p = Numbered();
    c.op(p);
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y)
        for (int z = 0; z < 3; ++z) EXPECT_EQ(p.dataField[x][y][z], c.old(x, y, z));
  }
}

// The angle matters as well as the axis: Rotate(9, 0) in the table above returns normally.
// EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
TEST(PrimitiveDeathTest, RotateAboutAnUnknownAxisEndsTheProcess) {
  Primitive p(1);
  EXPECT_EXIT(p.Rotate(4, 90), testing::ExitedWithCode(1), "");
}

TEST(Primitive, ConstructorsFillTheBasePatterns) {
  Primitive empty;
  EXPECT_EQ(empty.id, -1);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(empty.Cell(i), 0);

  // Row 5 of the 6-family: 222 212 212 | 212 010 212 | 212 212 212.
  Primitive five(5);
  EXPECT_EQ(five.id, 5);
  // In the row above the groups are x planes, the triples y rows and the digits z cells, so
  // [1][1][0] is the first digit of 010.
  EXPECT_EQ(five.dataField[1][1][0], 0);
  EXPECT_EQ(five.dataField[1][1][1], 1);
  EXPECT_EQ(five.dataField[0][1][1], 1);
  EXPECT_EQ(five.dataField[0][0][0], 2);

  // The 6-family has 13 bases: 14 stays empty, but is a 26-family base.
  Primitive none(14);
  // The id keeps the number asked for even when no base was loaded, so it does not tell whether
  // the cells are filled.
  EXPECT_EQ(none.id, 14);
  EXPECT_EQ(none.Cell(13), 0);
  EXPECT_EQ(Primitive(14, 26).Cell(13), 1);
  EXPECT_EQ(Primitive(23, 26).Cell(13), 0);
  EXPECT_EQ(Primitive(0, 6).Cell(13), 0);

  for (int nr = 1; nr <= 13; ++nr) {
    SCOPED_TRACE(nr);
    EXPECT_EQ(Primitive(nr).Cell(13), 1);
    EXPECT_EQ(TheyAreTheSame(Primitive(nr), Primitive(nr, 6)), 1);
  }
  for (int nr = 1; nr <= 22; ++nr) EXPECT_EQ(Primitive(nr, 26).Cell(13), 1) << nr;
  // Bases 1, 2, 3, 5 and 12 are shared by both families, 4 is not.
  for (int nr : {1, 2, 3, 5, 12}) EXPECT_EQ(TheyAreTheSame(Primitive(nr, 6), Primitive(nr, 26)), 1) << nr;
  EXPECT_EQ(TheyAreTheSame(Primitive(4, 6), Primitive(4, 26)), 0);
}

TEST(Primitive, WildcardMatchAndIdentity) {
  Primitive a;
  Primitive b;
  a.Cell(0) = 1;
  EXPECT_EQ(a == b, 0);
  // A 2 on either side matches any value, so the result is the same in both orders.
  b.Cell(0) = 2;
  EXPECT_EQ(a == b, 1);
  EXPECT_EQ(b == a, 1);
  EXPECT_EQ(TheyAreTheSame(a, b), 0);
  EXPECT_EQ(TheyAreTheSame(b, b), 1);
  Primitive t(7, 26);
  Primitive u(7, 26);
  EXPECT_EQ(TheyAreTheSame(t, u), 1);
  // Gives the last cell a value it did not hold, whatever base 7 has there, so the comparison must
  // reach cell 26 to see it.
  u.Cell(26) = u.Cell(26) == 0 ? 1 : 0;
  EXPECT_EQ(TheyAreTheSame(t, u), 0);
}

TEST(Primitive, GetDataFieldCopiesTheCells) {
  Primitive p(9, 26);
  unsigned char cells[3][3][3] = {};
  EXPECT_EQ(p.GetDataField(cells), 0);
  EXPECT_EQ(TheyAreTheSame(Primitive(cells), p), 1);
  EXPECT_EQ(p.GetDataField(nullptr), 1);
}

TEST(Primitive, WritesQuirvAFileOfItsCells) {
  // Base 16 of the 26-family has seven non-zero cells: the centre and
  // 222 212 in the x = 2 plane.
  Primitive p(16, 26);
  const std::string path = TempPath("p.quirv");
  // The call gets the writable buffer of a temporary copy, which lives until the call has
  // returned.
  ASSERT_EQ(p.writeQuirvA(&std::string(path)[0]), 0);
  const std::string text = ReadWholeFile(path);
  // rfind from position 0 can match only at the start of the text. Each cube has its own 8 points
  // and 6 faces, so seven cubes give the sizes 56 and 42.
  EXPECT_EQ(text.rfind("QUIRVADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE 56 42\nDATANUMBER 4\n"
                       "Z\nNAME location\nLABEL x\nMIN 0.0\nMAX 3.0\n",
                       0),
            0u);
  // The x column carries the cell's z index: the first cube in loop order
  // is cell (x 2, y 1, z 0) with value 2, written at p 0, q 1, r 2.
  EXPECT_NE(text.find("LABEL c\nMIN 0.0\nMAX 4.0\nTEXT1 Compartmentlist\nTEXT2 \nDATA\nx\ty\tz\tc\n"
                      "0.0\t1.0\t2.0\t2.0\n1.0\t1.0\t2.0\t2.0\n"),
            std::string::npos);
  // The centre cell.
  EXPECT_NE(text.find("1.0\t1.0\t1.0\t1.0\n2.0\t1.0\t1.0\t1.0\n"), std::string::npos);
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  // 27 header lines, DATA, columns, 56 points, ELEMENTS, 42 faces, END.
  EXPECT_EQ(lines, 27u + 2 + 56 + 1 + 42 + 1);
  // Cubes share no points: the first uses 0 to 7 and the second starts at 8.
  EXPECT_NE(text.find("ELEMENTS\n0\t1\t2\t3\n0\t4\t5\t1\n5\t6\t2\t1\n7\t6\t2\t3\n4\t5\t6\t7\n0\t4\t7\t3\n8\t9\t10\t11\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "END\n");

  std::string bad = TempPath("missing/p.quirv");
  EXPECT_EQ(p.writeQuirvA(&bad[0]), 1);
}
