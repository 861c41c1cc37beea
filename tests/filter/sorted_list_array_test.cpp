/*
 * Checks a table that hands out elements by weight: InsertSorted files an element under its
 * weight, Tail names the next one to take, and CutTail or Remove takes elements out. Elements and
 * weights count from 1, which leaves 0 free to end the chain through below. Refused calls return 1
 * and print a message.
 */
#include "filter/sorted_list_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> FromTail(const SortedListArray& l) {
  std::vector<int> out;
  for (int i = l.Tail(); i != 0; i = l.below[i]) out.push_back(i);
  return out;
}

TEST(SortedListArray, TakesHighestWeightFirstAndEqualWeightsInArrivalOrder) {
  SortedListArray l(4, 5);
  l.InsertSorted(1, 2);
  l.InsertSorted(2, 2);
  l.InsertSorted(3, 5);
  EXPECT_EQ(l.Tail(), 3);
  EXPECT_EQ(FromTail(l), (std::vector<int>{3, 1, 2}));
  l.CutTail();
  EXPECT_EQ(l.Tail(), 1);
  EXPECT_EQ(l.IsIn(3), 0);
  EXPECT_EQ(l.Remove(1), 0);
  EXPECT_EQ(l.Tail(), 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(l.Remove(1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Remove: Invalid position!\n");
  EXPECT_EQ(FromTail(l), (std::vector<int>{2}));
}

TEST(SortedListArray, RaisedWeightGoesBehindMembersThatHadIt) {
  SortedListArray l(4, 5);
  l.InsertSorted(1, 2);
  l.InsertSorted(2, 3);
  l.InsertSorted(4, 1);
  // A weight is raised by removing the element and inserting it again, so 1 arrives after 2 in
  // weight 3 but still stands ahead of 4 with weight 1.
  l.Remove(1);
  l.InsertSorted(1, 3);
  EXPECT_EQ(FromTail(l), (std::vector<int>{2, 1, 4}));
  // The bucket of weight 3 now ends at 1: a later 3 goes below it.
  l.InsertSorted(3, 3);
  EXPECT_EQ(FromTail(l), (std::vector<int>{2, 1, 3, 4}));
  l.Remove(3);
  l.Remove(1);
  l.InsertSorted(1, 3);
  EXPECT_EQ(FromTail(l), (std::vector<int>{2, 1, 4}));
}

TEST(SortedListArray, RefusesWhatTheTableCannotHold) {
  struct Case {
    const char* name;
    int element;
    int weight;
  };
  // The table takes elements 1 to 4 and weights 1 to 5; four cases step just outside a limit and
  // the last repeats element 2.
  const Case kCases[] = {
      {"weight above the buckets", 1, 6}, {"weight 0", 1, 0},           {"element 0", 0, 1},
      {"element past the size", 5, 1},    {"element already in", 2, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SortedListArray l(4, 5);
    l.InsertSorted(2, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(l.InsertSorted(c.element, c.weight), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("InsertSorted"), std::string::npos);
    // A refused insertion must leave both the chain and the stored weight as they were.
    EXPECT_EQ(FromTail(l), (std::vector<int>{2}));
    EXPECT_EQ(l.Weight(2), 4);
  }
}

TEST(SortedListArray, NegativeSizeIsRefused) {
  SortedListArray l(2, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(l.Reset(-1, 3), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ListArray::Reset: Cannot reset to negative length!\n");
  EXPECT_EQ(l.size, 2);
}

}  // namespace
