/*
 * Exercises the one-based Array and the Vector built on it, from empty state through growth,
 * copying, arithmetic and stream output. Elements run from 1 to length, while capacity tells how
 * far an index can go before the block must be replaced. The tests watch data, length and capacity
 * directly, so they pin when storage is reused as well as what it holds. Two death tests run
 * misuse in a child process and match its message and exit code. The last test follows a Vector
 * laid over a caller's buffer through writes, assignments and resizes.
 */
#include "core/array.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/vectors.h"

namespace {

// Misuse messages go to standard output; death tests match standard error.
void StdoutToStderr() {
  // Flushing first sends text already buffered to the old standard output; after dup2 it would
  // land in standard error ahead of the message and defeat the ^ anchor.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(Array, DefaultIsEmpty) {
  Array<int> a;
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.capacity, 0);
}

TEST(Array, ResetToZeroKeepsOneUnusedSlot) {
  Array<double> a;
  a.Reset(0);
  // Slot 0 is allocated even for length 0, so data is non-null here, unlike in a default-built
  // array.
  EXPECT_NE(a.data, nullptr);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.capacity, 0);
}

TEST(Array, SetElementGrowsByRootTwo) {
  struct Step {
    int index;
    int capacity;
    int length;
  };
  // A growing write sets the capacity to the requested index times the root of two, cut to an
  // integer: 3 gives 4.24, so 4, and 5 gives 7.07, so 7. The last step writes index 4 inside
  // length 10 and must change neither number.
  const Step kSteps[] = {{1, 1, 1}, {2, 2, 2}, {3, 4, 3}, {5, 7, 5}, {10, 14, 10}, {4, 14, 10}};
  Array<int> a;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.index);
    a.SetElement(s.index, 100 + s.index);
    EXPECT_EQ(a.capacity, s.capacity);
    EXPECT_EQ(a.length, s.length);
  }
  // Earlier elements survive every regrowth.
  for (int i : {1, 2, 3, 4, 5, 10}) EXPECT_EQ(a[i], 100 + i);
}

TEST(Array, GrowthCopiesClassElements) {
  Array<std::string> a;
  // Thirty characters exceed the inline buffer of common std::string implementations, so elements
  // own heap blocks and a bytewise move of the array would be noticed.
  for (int i = 1; i <= 40; ++i) a.SetElement(i, std::string(30, static_cast<char>('a' + i % 26)));
  ASSERT_EQ(a.length, 40);
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(a[i], std::string(30, static_cast<char>('a' + i % 26)));
}

TEST(Array, SetElementFromOwnElementSurvivesGrowth) {
  Array<int> ints;
  ints.SetElement(1, 41);
  ints.SetElement(2, ints[1]);  // grows: the old storage goes away
  EXPECT_EQ(ints[2], 41);

  Array<std::string> strings;
  strings.SetElement(1, std::string(40, 'x'));
  // The argument refers into the array's own block. By the root-two rule the block is replaced at
  // 2, 3, 5, 8, 12 and 17, so the value must be taken before the old block goes.
  for (int i = 2; i <= 20; ++i) strings.SetElement(i, strings[i - 1]);
  EXPECT_EQ(strings[20], std::string(40, 'x'));
}

TEST(Array, AssignmentKeepsCapacityOnlyForEqualLengths) {
  Array<int> source;
  for (int i = 1; i <= 3; ++i) source.SetElement(i, i * 10);  // capacity 4

  Array<int> same(3);
  // Capacity 9 differs from both the length 3 and the source's capacity 4, so finding 9 after the
  // assignment proves that the block was kept.
  same.ExtendTo(9);
  same = source;
  EXPECT_EQ(same.capacity, 9);
  EXPECT_EQ(same.length, 3);

  Array<int> other(5);
  other = source;
  // Lengths 5 and 3 differ, so a new block is made, sized by the source's length 3 and not by its
  // capacity 4.
  EXPECT_EQ(other.capacity, 3);
  EXPECT_EQ(other.length, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(other[i], i * 10);

  other = other;
  EXPECT_EQ(other[2], 20);
}

TEST(Array, CopiesAreIndependent) {
  Array<double> a(2);
  a[1] = 1.5;
  a[2] = 2.5;
  Array<double> b(a);
  EXPECT_EQ(b.capacity, 2);
  b[1] = -1;
  EXPECT_EQ(a[1], 1.5);
  EXPECT_EQ(b[2], 2.5);
}

TEST(Array, ElementwiseHelpers) {
  Array<int> a(3);
  a.SetOne();
  a.Multiply(4);
  // Add touches one element: all three hold 4 after the multiplication, and element 2 becomes 4 +
  // 3 = 7.
  a.Add(2, 3);
  EXPECT_EQ(a[1], 4);
  EXPECT_EQ(a[2], 7);
  a.SetZero();
  EXPECT_EQ(a[3], 0);

  Array<bool> b(2);
  b.SetOne();
  EXPECT_TRUE(b[1] && b[2]);
  b.SetZero();
  EXPECT_FALSE(b[1] || b[2]);
}

TEST(Array, ExtendToKeepsLengthAndValues) {
  Array<float> a(2);
  a[1] = 1.f;
  a[2] = 2.f;
  // Extending to the present length is allowed; one less ends the process, as the death test below
  // shows.
  a.ExtendTo(2);
  a.ExtendTo(6);
  EXPECT_EQ(a.length, 2);
  EXPECT_EQ(a.capacity, 6);
  EXPECT_EQ(a[2], 2.f);
}

TEST(ArrayDeathTest, ResetToNegativeLengthEndsProcess) {
  Array<int> a;
  // The statement runs in a child process, so the redirected output and the exit leave the other
  // tests untouched.
  EXPECT_EXIT(
      {
        StdoutToStderr();
        a.Reset(-1);
      },
      testing::ExitedWithCode(1), "^Array::Reset: Cannot reset to negative length!\n");
}

TEST(ArrayDeathTest, ExtendToSmallerEndsProcess) {
  Array<int> a(5);
  EXPECT_EXIT(
      {
        StdoutToStderr();
        a.ExtendTo(4);
      },
      testing::ExitedWithCode(1),
      "^Array::ExtendTo: Cannot extend to smaller length! Use ShrinkTo\\(\\.\\.\\.\\)!\n");
}

TEST(Array, StreamOutputOfIntArray) {
  Array<int> a(3);
  a[1] = 4;
  a[2] = 5;
  a[3] = -6;
  std::ostringstream out;
  out << a;
  // The length has its own line, and every element is followed by a blank, the last one too.
  EXPECT_EQ(out.str(), "3\n4 5 -6 \n");
}

TEST(Vector, ListingIsOneLinePerComponent) {
  Vector<int> v(3);
  v[1] = 4;
  v[2] = 5;
  v[3] = 6;
  std::ostringstream out;
  out << v;
  EXPECT_EQ(out.str(), "1:4\n2:5\n3:6\n");

  Vector<double> d(2);
  d[1] = 0.5;
  d[2] = 1.0;
  std::ostringstream dout;
  dout << d;
  EXPECT_EQ(dout.str(), "1:0.5\n2:1\n");
}

TEST(Vector, Arithmetic) {
  Vector<int> a(3), b(3);
  for (int i = 1; i <= 3; ++i) {
    a[i] = i;
    b[i] = 10 * i;
  }
  Vector<int> sum = a + b;
  Vector<int> diff = b - a;
  Vector<int> scaled = 3 * a;
  ASSERT_EQ(sum.length, 3);
  ASSERT_EQ(scaled.length, 3);
  EXPECT_EQ(sum[3], 33);
  EXPECT_EQ(diff[2], 18);
  EXPECT_EQ(scaled[3], 9);
  // Between two vectors * is the inner product: 1*10 + 2*20 + 3*30 = 140.
  EXPECT_EQ(a * b, 140);

  Vector<int> pythagoras(2);
  pythagoras[1] = 3;
  pythagoras[2] = 4;
  EXPECT_DOUBLE_EQ(Norm(pythagoras), 5.0);
}

TEST(Vector, ComponentMultiplyScalesPerAxis) {
  Vector<double> a(3);
  a[1] = 0.5;
  a[2] = 0.5;
  a[3] = 2.0;
  Vector<int> b(3);
  b[1] = 2;
  b[2] = 4;
  b[3] = 3;
  Vector<double> r = ComponentMultiply(a, b);
  ASSERT_EQ(r.length, 3);
  EXPECT_DOUBLE_EQ(r[1], 1.0);
  EXPECT_DOUBLE_EQ(r[2], 2.0);
  EXPECT_DOUBLE_EQ(r[3], 6.0);

  Vector<int> two(2);
  two[1] = 1;
  two[2] = 2;
  // The result takes its length from the first argument, even when the second is shorter.
  EXPECT_EQ(ComponentMultiply(a, two).length, 3);
}

// A borrowing array reads and writes its storage in place; every change of
// size moves the contents into a block of its own and leaves the storage as
// it was, and freeing the array leaves the storage alone.
TEST(Array, BorrowedStorageMovesToTheHeapOnResize) {
  struct Case {
    const char* name;
    void (*change)(Vector<int>&);
    int length;
    // Entry 0 is a filler that keeps the indices one-based like the vector's.
    int expected[5];  // elements 1..length afterwards
  };
  const Case kCases[] = {
      {"write within the length", [](Vector<int>& v) { v.SetElement(2, 9); }, 3, {0, 1, 9, 3}},
      {"write past the length", [](Vector<int>& v) { v.SetElement(4, 9); }, 4, {0, 1, 2, 3, 9}},
      {"assign the same length", [](Vector<int>& v) { v = Vec(7, 8, 9); }, 3, {0, 7, 8, 9}},
      {"assign another length",
       [](Vector<int>& v) {
         Vector<int> two(2);
         two[1] = 5;
         two[2] = 6;
         v = two;
       },
       2, {0, 5, 6}},
      {"reset", [](Vector<int>& v) { v.Reset(2); }, 2, {0, 0, 0}},
      {"extend", [](Vector<int>& v) { v.ExtendTo(6); }, 3, {0, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int storage[4] = {0, 1, 2, 3};
    {
      // The inner scope destroys the vector before the buffer is examined, so a destructor that
      // altered the buffer would be noticed too.
      Vector<int> v;
      v.Borrow(storage, 3);
      EXPECT_EQ(v.data, storage);
      EXPECT_EQ(v.capacity, Array<int>::kBorrowed);
      c.change(v);
      ASSERT_EQ(v.length, c.length);
      for (int i = 1; i <= c.length; ++i) EXPECT_EQ(v[i], c.expected[i]) << i;
      const bool inPlace = v.data == storage;
      // The pointer and the kBorrowed mark must agree after every change: either both say borrowed
      // or neither does.
      EXPECT_EQ(inPlace, v.capacity == Array<int>::kBorrowed);
      if (!inPlace) {
        EXPECT_GE(v.capacity, v.length);
      }
      // A copy owns its block.
      Vector<int> copy(v);
      EXPECT_NE(copy.data, storage);
      EXPECT_GE(copy.capacity, 0);
    }
    if (std::string(c.name) == "write within the length" ||
        std::string(c.name) == "assign the same length") {
      // These two cases write through to the buffer: element 2 becomes 9 by the single write and 8
      // by the assignment.
      EXPECT_EQ(storage[2], c.expected[2]);
    } else {
      EXPECT_EQ(storage[1], 1);
      EXPECT_EQ(storage[2], 2);
      EXPECT_EQ(storage[3], 3);
    }
  }
}

}  // namespace
