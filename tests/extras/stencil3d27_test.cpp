/*
 * Writes entries of a 27-point stencil by x, y, z offsets or by a flat index from 0 to 26 and
 * reads them back by index, so both names must reach the same entry. The remaining tests check
 * that an index outside this range ends the program and how the entries are printed. clear runs
 * first, since the sums and the printout count on zeros.
 */
#include "extras/stencil3d27.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

TEST(Stencil3d27, OffsetsAndIndicesNameTheSameEntries) {
  Stencil3d27 s;
  s.clear();
  EXPECT_EQ(s.Length(), 27);
  EXPECT_EQ(Stencil3d27::DIAG, 13);
  s.SetElem(0, 0, 0, 2.5);
  EXPECT_EQ(s.GetElem(13), 2.5);
  s.SetElem(1, 1, 1, 4.0);
  EXPECT_EQ(s(26), 4.0);
  s.SetElem(-1, -1, -1, 1.0);
  EXPECT_EQ(s(0), 1.0);
  // Offset (1, 0, 0) lies one past the centre, 13, so both calls add to entry 14: 0 + 3 + 1 = 4.
  s.AddToElem(1, 0, 0, 3.0);
  s.AddToElem(14, 1.0);
  EXPECT_EQ(s.GetElem(14), 4.0);
  s.multiply(0.5);
  EXPECT_EQ(s(13), 1.25);
  s(5) = 7.0;
  EXPECT_EQ(s.GetElem(5), 7.0);
}

TEST(Stencil3d27, AccessOutsideTheStencilEndsTheProgram) {
  Stencil3d27 s;
  s.clear();
  // The lines go to standard output; the child sends them to stderr to be matched.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        s(27);
      },
      testing::ExitedWithCode(1),
      "Stencil3d27: Tried to acess to entry number 27\npossible are \\[ 0 \\.\\.\\. 26 \\]\n");
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        s(-1);
      },
      testing::ExitedWithCode(1), "entry number -1\n");
}

TEST(Stencil3d27, PrintShowsNineLabelledLines) {
  Stencil3d27 s;
  s.clear();
  // The one non-zero entry shows where 13 is printed: in the middle of the fifth line of values.
  s.SetElem(13, 1.5);
  testing::internal::CaptureStdout();
  s.print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Stencil3d27\n"
            "x-1,y-1,z-1 : 0 x,y-1,z-1 : 0 x+1,y-1,z-1 : 0\n"
            "x-1,y,z-1   : 0 x,y,z-1   : 0 x+1,y,z-1   : 0\n"
            "x-1,y+1,z-1 : 0 x,y+1,z-1 : 0 x+1,y+1,z-1 : 0\n"
            "x-1,y-1,z   : 0 x,y-1,z   : 0 x+1,y-1,z   : 0\n"
            "x-1,y,z     : 0 x,y,z     : 1.5 x+1,y,z     : 0\n"
            "x-1,y+1,z   : 0 x,y+1,z   : 0 x+1,y+1,z   : 0\n"
            "x-1,y-1,z+1 : 0 x,y-1,z+1 : 0 x+1,y-1,z+1 : 0\n"
            "x-1,y,z+1   : 0 x,y,z+1   : 0 x+1,y,z+1   : 0\n"
            "x-1,y+1,z+1 : 0 x,y+1,z+1 : 0 x+1,y+1,z+1 : 0\n");
}

}  // namespace
