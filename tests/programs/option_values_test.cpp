/*
 * Table-driven checks of the helpers that turn option text into numbers and refuse overlong
 * arguments. The two scanning tests feed each string to a scanner and compare both the returned
 * ScanResult and the output variable, which is preset to -99 so that an unwanted write shows. The
 * last test runs arguments through a real command_line_parser, then compares the refusal's return
 * value and its exact message.
 */
#include "programs/common/option_values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct IntCase {
  const char* value;
  // Base 0 lets the prefix choose, as in strtol: "010" gives 8 and "0x1f" gives 31, while base 10
  // reads "010" as 10 and refuses "0x1f" at the x.
  int base;
  ScanResult result;
  int stored;  // when kStored
};

TEST(OptionValues, IntegersMustFillTheValue) {
  const IntCase kCases[] = {
      {"", 10, kEmpty, 0},          {"  ", 10, kEmpty, 0},
      {"12", 10, kStored, 12},      {" -7 ", 10, kStored, -7},
      {"+3", 10, kStored, 3},       {"12abc", 10, kNoNumber, 0},
      {"1e3", 10, kNoNumber, 0},    {"1.5", 10, kNoNumber, 0},
      {"abc", 10, kNoNumber, 0},    {"1 2", 10, kNoNumber, 0},
      {"2147483647", 10, kStored, 2147483647},
      {"2147483648", 10, kNoNumber, 0},
      {"-2147483649", 10, kNoNumber, 0},
      {"0x1f", 10, kNoNumber, 0},   {"0x1f", 0, kStored, 31},
      {"010", 0, kStored, 8},       {"010", 10, kStored, 10},
      {"5\t", 10, kStored, 5},      {"\t", 10, kEmpty, 0},
      {"\t-5\t ", 0, kStored, -5},  {"5\tx", 10, kNoNumber, 0},
  };
  for (const IntCase& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.value + "' base " + std::to_string(c.base));
    int out = -99;
    EXPECT_EQ(ScanInt(c.value, out, c.base), c.result);
    // An empty or refused value must leave the caller's variable alone, so a default set
    // beforehand survives.
    EXPECT_EQ(out, c.result == kStored ? c.stored : -99);
  }
}

struct RealCase {
  const char* value;
  ScanResult as_double;
  ScanResult as_float;
  // Compared only where a result is kStored; the 1e50 row uses it for the double alone.
  double stored;
};

TEST(OptionValues, RealsMustBeWholeAndFinite) {
  const RealCase kCases[] = {
      {"", kEmpty, kEmpty, 0},
      {" 0.5 ", kStored, kStored, 0.5},
      {"-2e3", kStored, kStored, -2000},
      {"0.5mm", kNoNumber, kNoNumber, 0},
      {".", kNoNumber, kNoNumber, 0},
      {"inf", kNoNumber, kNoNumber, 0},
      {"-infinity", kNoNumber, kNoNumber, 0},
      {"nan", kNoNumber, kNoNumber, 0},
      {"1e50", kStored, kNoNumber, 1e50},  // beyond a float only
      {"1e400", kNoNumber, kNoNumber, 0},
      {"1e-50", kStored, kStored, 1e-50},  // rounds towards 0 in a float
      {"0.5\t", kStored, kStored, 0.5},
      {"\t", kEmpty, kEmpty, 0},
  };
  for (const RealCase& c : kCases) {
    SCOPED_TRACE(c.value);
    double d = -99;
    EXPECT_EQ(ScanDouble(c.value, d), c.as_double);
    if (c.as_double == kStored) {
      EXPECT_EQ(d, c.stored);
    }
    float f = -99;
    EXPECT_EQ(ScanFloat(c.value, f), c.as_float);
    if (c.as_float == kStored) {
      // The cast stays inside this branch because 1e50 does not fit a float. For 1e-50 it yields
      // 0, so underflow counts as stored, not as an error.
      EXPECT_EQ(f, static_cast<float>(c.stored));
    } else {
      EXPECT_EQ(f, -99.0f);
    }
  }
}

TEST(OptionValues, CutArgumentsAndLongNamesAreRefused) {
  const std::string longName(300, 'n');
  const std::string longValue = "-v:" + std::string(200, '1');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // empty: nothing refused
  };
  const Case kCases[] = {
      {"nothing cut", {"-v:1", "a.nih", "b"}, ""},
      {"file name cut", {"a.nih", longName},
       "Error Filename " + std::string(254, 'n') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"value cut", {longValue, "a.nih"},
       "Error Option -v... is too long (names up to 14, values up to 95 characters) use -h for "
       "help.\n"},
      // An absolute path is an option: one too long for a name says how to give it.
      {"absolute path cut", {"a.nih", "/" + std::string(20, 'd') + "/b.nih"},
       "Error Option -" + std::string(14, 'd') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n"
           "Arguments beginning with / are options: give file names as relative paths.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char*> argv;
    // The parser takes mutable char pointers, so they point into this local copy, which must not
    // be resized while argv is in use. There is no program name in front: the first entry is
    // already an argument.
    std::vector<std::string> args = c.args;
    for (std::string& a : args) argv.push_back(&a[0]);
    argwise::command_line_parser parser;
    parser.count_entities(static_cast<int>(argv.size()), argv.data());
    parser.parse_entities(static_cast<int>(argv.size()), argv.data());
    std::ostringstream out;
    // An empty expected message doubles as the expectation that nothing is refused.
    EXPECT_EQ(RefuseCutArgument(out, parser), !c.out.empty());
    EXPECT_EQ(out.str(), c.out);
  }
  // Both calls share this stream: 99 characters must pass without output, so the final comparison
  // sees only the message for 100. That name is printed whole, without the "..." of a cut one.
  std::ostringstream out;
  EXPECT_FALSE(RefuseLongOptionName(out, std::string(99, 'a').c_str()));
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(RefuseLongOptionName(out, std::string(100, 'a').c_str()));
  EXPECT_EQ(out.str(), "Error Filename " + std::string(100, 'a') +
                           " is too long (up to 99 characters) use -h for help.\n");
}

}  // namespace
