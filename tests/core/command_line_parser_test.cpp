/*
 * Feeds argument lists to the command line parser and checks how they are sorted into options and
 * file names. An argument that begins with '-' or '/' becomes an option, split at its first colon
 * into name and value; others are file names. The tests call count_entities and then
 * parse_entities on the same argv, and read the results from the parser's public arrays. Fixed
 * field widths are covered as well, with the marks that tell which arguments were cut and which
 * options began with a slash.
 */
#include "core/command_line_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the results as strings of its own, so they remain valid once the parser and the argument
// buffers are gone.
struct Parsed {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> files;
};

// Runs the parser the way every program does, on arguments after the
// program name.
Parsed Parse(std::vector<std::string> args, std::string* printed = nullptr) {
  std::vector<char*> argv;
  // The pointers lead into the by-value copy, which must not be resized from here on. For an empty
  // argument &a[0] is the address of the terminating null, so the parser still gets a proper C
  // string.
  for (std::string& a : args) argv.push_back(&a[0]);
  argwise::command_line_parser parser;
  parser.count_entities(static_cast<int>(argv.size()), argv.data());
  parser.parse_entities(static_cast<int>(argv.size()), argv.data());
  Parsed result;
  // Options and files are counted separately, so each list keeps the command line order but the
  // order between the two lists is lost.
  for (unsigned int i = 0; i < parser.option_count; ++i)
    result.options.emplace_back(parser.options[i].name, parser.options[i].value);
  for (unsigned int i = 0; i < parser.file_count; ++i)
    result.files.emplace_back(parser.file_names[i]);
  if (printed != nullptr) {
    std::ostringstream out;
    out << parser;
    *printed = out.str();
  }
  return result;
}

using Options = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::string>;

TEST(CommandLineParser, SplitsOptionsAndFileNames) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Options options;
    Files files;
  };
  // Only the first colon separates, so "-a:b:c" gives the name "a" and the value "b:c". A lone
  // dash is an option with an empty name, and "-h" and "-o:" both end with an empty value.
  const Case kCases[] = {
      {"options and a file",
       {"-bx:12", "-lo:ZPX", "in.nih"},
       {{"bx", "12"}, {"lo", "ZPX"}},
       {"in.nih"}},
      {"flag without value", {"-h"}, {{"h", ""}}, {}},
      {"lone dash", {"-"}, {{"", ""}}, {}},
      {"value keeps later colons", {"-a:b:c"}, {{"a", "b:c"}}, {}},
      {"empty value", {"-o:"}, {{"o", ""}}, {}},
      {"slash starts an option", {"/tmp/x.nih"}, {{"tmp/x.nih", ""}}, {}},
      {"empty argument is a file", {""}, {}, {""}},
      {"nothing", {}, {}, {}},
      {"order kept in each list",
       {"b.nih", "-x:1", "a.nih", "/y"},
       {{"x", "1"}, {"y", ""}},
       {"b.nih", "a.nih"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.options, c.options);
    EXPECT_EQ(p.files, c.files);
  }
}

TEST(CommandLineParser, CutsLongFieldsToTheirWidth) {
  const std::string name20(20, 'n');
  const std::string value120(120, 'v');
  const std::string file300(300, 'f');
  // The first colon stands behind 20 name characters, well past the 14 that are kept, yet the
  // value is still found: the split comes from the whole argument and not from the shortened name.
  Parsed p = Parse({"-" + name20 + ":" + value120, "-" + name20, file300});
  ASSERT_EQ(p.options.size(), 2u);
  EXPECT_EQ(p.options[0].first, std::string(14, 'n'));
  EXPECT_EQ(p.options[0].second, std::string(95, 'v'));
  EXPECT_EQ(p.options[1].first, std::string(14, 'n'));
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0], std::string(254, 'f'));
}

TEST(CommandLineParser, PrintsOptionsThenFileNames) {
  std::string printed;
  Parse({"-h", "a.nih"}, &printed);
  // The colon is printed even for an option without a value.
  EXPECT_EQ(printed, "Options : \nh:\nFilenames : \na.nih\n");
}

TEST(CommandLineParserOption, ParseOptionSplitsOneArgument) {
  argwise::option o;
  o.parse_option("-name:va:lue");
  EXPECT_STREQ(o.name, "name");
  EXPECT_STREQ(o.value, "va:lue");
  // The record still holds "va:lue" from the first call, so this one must clear the value as well
  // as replace the name.
  o.parse_option("/q");
  EXPECT_STREQ(o.name, "q");
  EXPECT_STREQ(o.value, "");
}

}  // namespace

namespace {

TEST(CommandLineParser, TellsWhichArgumentsWereCut) {
  struct Case {
    const char* name;
    std::string arg;
    bool cut;
  };
  // Every width is tried at its limit and one character beyond it: 14 for names, 95 for values,
  // 254 for file names.
  const Case kCases[] = {
      {"name of 14 fits", "-" + std::string(14, 'n') + ":1", false},
      {"name of 15 is cut", "-" + std::string(15, 'n') + ":1", true},
      {"flag name of 15 is cut", "-" + std::string(15, 'n'), true},
      {"value of 95 fits", "-v:" + std::string(95, '1'), false},
      {"value of 96 is cut", "-v:" + std::string(96, '1'), true},
      {"file name of 254 fits", std::string(254, 'f'), false},
      {"file name of 255 is cut", std::string(255, 'f'), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string arg = c.arg;
    // The parser takes writable char pointers, which the const case cannot give; hence the local
    // copy.
    char* argv[] = {&arg[0]};
    argwise::command_line_parser parser;
    parser.count_entities(1, argv);
    parser.parse_entities(1, argv);
    EXPECT_EQ(parser.any_cut(), c.cut);
    // The single argument ends up in exactly one of the two lists, so its mark is at index 0 of
    // whichever list received it.
    if (parser.option_count == 1) {
      EXPECT_EQ(parser.options[0].cut, c.cut);
    } else {
      EXPECT_EQ(parser.file_name_cut[0], c.cut);
    }
  }
}

}  // namespace

namespace {

// An absolute path meant as a file name is taken for an option: the programs
// say so, and they can only when the parser tells which options began with '/'.
TEST(CommandLineParser, TellsWhichOptionsBeganWithASlash) {
  std::vector<std::string> args = {"-bx:1", "/data/cell.nih", "in.nih", "/q", "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argwise::command_line_parser parser;
  parser.count_entities(static_cast<int>(argv.size()), argv.data());
  parser.parse_entities(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(parser.option_count, 4u);
  // The file name takes no option index: options 0 to 3 are "-bx:1", "/data/cell.nih", "/q" and
  // "-".
  EXPECT_FALSE(parser.options[0].slash);
  EXPECT_TRUE(parser.options[1].slash);
  EXPECT_TRUE(parser.options[2].slash);
  EXPECT_FALSE(parser.options[3].slash);
  // A record parsed again tells about its latest argument.
  argwise::option o;
  o.parse_option("/a");
  EXPECT_TRUE(o.slash);
  o.parse_option("-a");
  EXPECT_FALSE(o.slash);
}

}  // namespace
