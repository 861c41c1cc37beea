/*
 * Checks a reference-counted String through its representation, its line input and its copy-out,
 * and then the digit array of Binary. Copying or assigning a String shares one representation and
 * raises its count; assigning new text to a shared one detaches it, and the last holder frees the
 * text. Calls that end the process run as death tests in a child.
 */
#include "extras/string_binary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string Text(const String& s) {
  return s.representation->text == nullptr ? std::string("<none>")
                                           : std::string(s.representation->text);
}

std::string Printed(const String& s) {
  std::ostringstream os;
  os << s;
  return os.str();
}

}  // namespace

TEST(String, CopiesShareOneTextUntilOneIsGivenANewOne) {
  String a("abc");
  EXPECT_EQ(a.representation->count, 1);
  String b(a);
  EXPECT_EQ(a.representation, b.representation);
  EXPECT_EQ(a.representation->count, 2);

  // Two holders share the text, so b moves to a new representation and the count a sees drops from
  // 2 to 1.
  b = "xyz";
  EXPECT_NE(a.representation, b.representation);
  EXPECT_EQ(Text(a), "abc");
  EXPECT_EQ(Text(b), "xyz");
  EXPECT_EQ(a.representation->count, 1);
  EXPECT_EQ(b.representation->count, 1);

  // A sole holder keeps its representation and replaces the text, also
  // by a text of its own.
  String::Representation* own = b.representation;
  b = "longer than before";
  EXPECT_EQ(b.representation, own);
  EXPECT_EQ(Text(b), "longer than before");
  // The source lies inside the buffer being replaced, 7 characters in, so it has to be copied
  // before the old text is freed.
  b = b.representation->text + 7;
  EXPECT_EQ(Text(b), "than before");

  b = a;
  EXPECT_EQ(b.representation, a.representation);
  EXPECT_EQ(a.representation->count, 2);
  b = b;
  EXPECT_EQ(a.representation->count, 2);
  EXPECT_EQ(Text(b), "abc");
}

TEST(String, TheLastOfThreeCopiesFreesTheText) {
  // Allocated with new so that the test can end the copies one at a time, while third keeps rep
  // valid for reading the count.
  String* first = new String("shared");
  String* second = new String(*first);
  String third;
  third = *second;
  String::Representation* rep = third.representation;
  EXPECT_EQ(rep->count, 3);
  delete first;
  EXPECT_EQ(rep->count, 2);
  delete second;
  EXPECT_EQ(rep->count, 1);
  EXPECT_EQ(Text(third), "shared");
  // The sanitizer build reports a second free or a leak when third goes.
}

TEST(String, WithoutTextPrintsAndCopiesOutAsTheEmptyText) {
  struct Case {
    const char* name;
    String s;
    const char* text;
  };
  Case kCases[] = {
      {"no text", String(), ""},
      {"null text", String(static_cast<const char*>(nullptr)), ""},
      {"empty text", String(""), ""},
      {"text", String("xy"), "xy"},
  };
  for (Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.s), std::string(c.text) + "\n");
    char untouched[] = "keep";
    // The array returned is new and the caller's to delete[], even when the String has no text;
    // the right-hand operand is not written to.
    char* copy = c.s >> untouched;
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.text);
    EXPECT_NE(copy, c.s.representation->text);
    EXPECT_STREQ(untouched, "keep");
    delete[] copy;
  }
}

TEST(String, ReadsOneLineAndLeavesTheRest) {
  const std::string k255(255, 'a');
  struct Case {
    const char* name;
    std::string input;
    std::string text;
    std::string rest;
    bool failed;
  };
  // fail() does not mean that nothing was read: "tail" is stored although the missing newline
  // fails the stream.
  const Case kCases[] = {
      {"line and newline", "abc\nnext", "abc", "next", false},
      {"255 characters", k255 + "\nnext", k255, "next", false},
      {"last line without newline", "tail", "tail", "", true},
      // Nothing extracted: the stream fails and the newline stays.
      {"empty line", "\nnext", "", "\nnext", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    String s("old");
    String other(s);
    in >> s;
    EXPECT_EQ(Text(s), c.text);
    EXPECT_EQ(Text(other), "old");
    EXPECT_EQ(in.fail(), c.failed);
    in.clear();
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(StringDeathTest, LineLongerThan255CharactersEndsTheProcess) {
  // 256 is the first length refused, and the limit holds with or without a closing newline.
  for (const std::string& input : {std::string(256, 'b') + "\n", std::string(300, 'b')}) {
    SCOPED_TRACE(input.size());
    // The message goes to standard output, here sent where the test reads it.
    EXPECT_EXIT(
        {
          std::cout.rdbuf(std::cerr.rdbuf());
          std::istringstream in(input);
          String s;
          in >> s;
        },
        testing::ExitedWithCode(1), "^String operator >>: Input string too long!$");
  }
}

TEST(Binary, DigitsAreSetZeroedAndLengthened) {
  Binary b(8);
  EXPECT_EQ(b.digits.length, 8);
  EXPECT_EQ(b.SetZero(), 0);
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(b.digits[i]) << i;
  EXPECT_EQ(b.SetDigit(3, true), 0);
  EXPECT_TRUE(b.digits[3]);
  // Digits count from 1. Setting digit 10 of 8 lengthens the array to 10 and keeps the digits
  // already there.
  EXPECT_EQ(b.SetDigit(10, true), 0);
  EXPECT_EQ(b.digits.length, 10);
  EXPECT_TRUE(b.digits[10]);
  EXPECT_TRUE(b.digits[3]);
  EXPECT_FALSE(b.digits[8]);
}

TEST(Binary, RefusesAnIndexBelowOneAndADigitNotZeroOrOne) {
  Binary b(4);
  b.SetZero();
  for (int index : {0, -1, -1000}) {
    SCOPED_TRACE(index);
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.SetDigit(index, true), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Binary::SetDigit: Index below 1!\n");
  }
  // A bool whose byte holds neither 0 nor 1.
  bool strange;
  const unsigned char two = 2;
  std::memcpy(&strange, &two, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.SetDigit(2, strange), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Binary::SetDigit: Digit not in {0,1}!\n");
  EXPECT_EQ(b.digits.length, 4);
  // Starts at slot 0 of data, below the first digit, to catch a write made for the refused index
  // 0.
  for (int i = 0; i <= 4; ++i) EXPECT_FALSE(b.digits.data[i]) << i;
}

TEST(BinaryDeathTest, NegativeLengthEndsTheProcess) {
  // The empty pattern matches any output, so just the exit code counts.
  EXPECT_EXIT({ Binary b(-1); }, testing::ExitedWithCode(1), "");
}
