/*
 * Runs tables of short texts through the splitter and the searches for angle brackets, in a string
 * and in a stream. The bracket functions divide their input into the text before a bracket, its
 * content and the rest, which for a stream is simply what was not yet read. Where outputs start as
 * "stale", the call has to overwrite them even when it finds nothing.
 */
#include "extras/textsearch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, CutsAtDelimiterKeepingEmptyPieces) {
  struct Case {
    const char* text;
    const char* delimiter;
    Pieces expected;
  };
  // Delimiters at the start are skipped, but inside or at the end each one closes a piece, which
  // may be empty. Hence "a  b" gives three pieces and "  a b" two.
  const Case kCases[] = {
      {"a b c", " ", {"a", "b", "c"}},
      {"  a b", " ", {"a", "b"}},
      {"a  b", " ", {"a", "", "b"}},
      {"a b ", " ", {"a", "b", ""}},
      {"abc", " ", {"abc"}},
      // The rest of a longer delimiter starts the next piece.
      {"a::b", "::", {"a", ":b"}},
      {"l0\nl1\n\nl3\n", "\n", {"l0", "l1", "", "l3", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.text + "' at '" + c.delimiter + "'");
    Pieces pieces = {"stale"};
    EXPECT_EQ(split(pieces, c.text, c.delimiter), 1);
    EXPECT_EQ(pieces, c.expected);
  }
}

TEST(Split, TextWithoutPieceThrowsOutOfRangeAndLeavesListEmpty) {
  for (const char* text : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    Pieces pieces = {"stale"};
    EXPECT_THROW(split(pieces, text, " "), std::out_of_range);
    EXPECT_TRUE(pieces.empty());
  }
}

TEST(FindMatchingBrackets, StringGivesBeforeContentAndRest) {
  struct Case {
    const char* text;
    const char* before;
    const char* content;
    const char* rest;
  };
  // Nesting decides the closing bracket: in "x<a<b>c>y" the first > only ends the inner pair.
  // Without a closing bracket everything after < is content, and a > after the match stays in the
  // rest.
  const Case kCases[] = {
      {"x<a<b>c>y", "x", "a<b>c", "y"},
      {"no bracket", "no bracket", "", ""},
      {"<open", "", "open", ""},
      {"<a>", "", "a", ""},
      {"p<>q>r", "p", "", "q>r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string content = "stale", rest = "stale", before = "stale";
    EXPECT_EQ(FindMatchingBracketsInString(c.text, content, rest, before), 1);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(content, c.content);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FindMatchingBrackets, StringCanBeWalkedByPassingTheRestAsText) {
  // The rest of one call is the text of the next: the outputs may be the text.
  std::string rest = "a<b>c<d<e>>f";
  std::string content, before;
  std::vector<std::string> seen;
  // The third round finds no bracket in "f": all of it becomes before, while content and rest are
  // emptied.
  for (int i = 0; i < 3; ++i) {
    FindMatchingBracketsInString(rest, content, rest, before);
    seen.push_back(before + "|" + content + "|" + rest);
  }
  EXPECT_EQ(seen, (Pieces{"a|b|c<d<e>>f", "c|d<e>|f", "f||"}));

  std::string text = "x<y>z";
  std::string r;
  // Content overwrites the text itself here, so rest and before must not be taken from text
  // afterwards.
  FindMatchingBracketsInString(text, text, r, before);
  EXPECT_EQ(text, "y");
  EXPECT_EQ(r, "z");
  EXPECT_EQ(before, "x");
}

TEST(FindMatchingBrackets, StreamStopsAfterMatchingBracket) {
  struct Case {
    const char* text;
    const char* before;
    const char* content;
    const char* left;  // what stays in the stream
  };
  const Case kCases[] = {
      {"abc", "abc", "", ""},
      {"<a", "", "a", ""},
      {"x<a<b>c>y", "x", "a<b>c", "y"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::string content = "stale", before = "stale";
    EXPECT_EQ(FindMatchingBracketsInFile(in, content, before), 1);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(content, c.content);
    std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left, c.left);
  }
}

TEST(FindTagInFile, FindsExactTagOrReportsEnd) {
  struct Case {
    const char* tag;
    int expected;
    const char* before;
  };
  // before holds the text since the previous bracket, not since the start: "x" for size, nothing
  // for a.
  const Case kCases[] = {
      {"size", 1, "x"},
      // "siz" is not "size": the search runs to the end, the last text read is "5".
      {"siz", 0, "5"},
      {"a", 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tag);
    std::istringstream in("<a>x<size>5");
    std::string before = "stale";
    EXPECT_EQ(FindTagInFile(in, c.tag, before), c.expected);
    EXPECT_EQ(before, c.before);
  }
}

TEST(FindTagInFile, BracketWithMoreWordsDoesNotMatch) {
  // The whole bracket content is compared, so the bracket with the unit is passed over and before
  // is the 3 that follows it.
  std::istringstream in("<size unit=\"um\">3<size>4");
  std::string before;
  EXPECT_EQ(FindTagInFile(in, "size", before), 1);
  EXPECT_EQ(before, "3");
}

}  // namespace
