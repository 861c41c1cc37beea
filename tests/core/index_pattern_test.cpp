/*
 * Checks the function that puts an index into a printf-style pattern, first on patterns it must
 * fill and then on ones it must refuse. A pattern may hold one integer conversion or none, beside
 * literal text and "%%".
 */
#include "core/index_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IndexPattern, FillsTheOneIntegerFieldLikePrintf) {
  struct Case {
    const char* pattern;
    int index;
    const char* expected;
  };
  // The sign counts towards the width but not the precision: "%03d" turns -5 into "-05", while
  // "%8.3d" makes "-005" and pads it with four blanks.
  const Case kCases[] = {
      {"slice%03d.ppm", 7, "slice007.ppm"},
      {"slice%03d.ppm", 1234, "slice1234.ppm"},
      {"s%d", 0, "s0"},
      {"s%i.ppm", 12, "s12.ppm"},
      {"%5d", 42, "   42"},
      {"%d", -5, "-5"},
      {"%03d", -5, "-05"},
      {"%4d", -5, "  -5"},
      {"100%%_%d", 3, "100%_3"},
      {"%x", 255, "ff"},
      {"%#06X", 255, "0X00FF"},
      {"%o", 8, "10"},
      {"%u", 7, "7"},
      {"%ld", 12, "12"},
      {"%hhu", 3, "3"},
      {"%zd", 4, "4"},
      {"%-3d|", 5, "5  |"},
      {"%+d", 5, "+5"},
      {"% d", 5, " 5"},
      {"%.2d", 5, "05"},
      {"%8.3d", -5, "    -005"},
      {"plain.ppm", 3, "plain.ppm"},
      {"", 3, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    std::string out;
    EXPECT_TRUE(FormatIndexPattern(c.pattern, c.index, out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(IndexPattern, RefusesEverythingButOneIntegerConversion) {
  // Besides non-integer conversions the list holds '*' and "1$" arguments, a second field,
  // unfinished fields, and a width of 1000 or precision of 100.
  const char* kRefused[] = {
      "%s.ppm", "%n",    "%c",        "%f",         "%p",     "%*d",
      "%.*d",   "%Ld",   "%qd",       "%lhd",       "%#d",    "%1$d",
      "a%d%d",  "%x%d",  "trailing%", "trailing%0", "%1000d", "%.100d",
  };
  for (const char* pattern : kRefused) {
    SCOPED_TRACE(pattern);
    std::string out;
    EXPECT_FALSE(FormatIndexPattern(pattern, 1, out));
  }
}

}  // namespace
