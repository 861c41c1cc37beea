/*
 * Checks an int path whose copies share their common tail: a push, assignment or clear on one copy
 * must not show in another.
 */
#include "tree/shell_index.h"

#include <gtest/gtest.h>

#include <list>

TEST(ShellIndexPath, CopiesShareTheTailAndStayIndependent) {
  ShellIndex root;
  EXPECT_TRUE(root.empty());
  root.push_front(0);
  ShellIndex piece = root;
  piece.push_front(3);
  ShellIndex other = root;
  other.push_front(4);
  EXPECT_EQ(root.ToList(), std::list<int>{0});
  EXPECT_EQ(piece.ToList(), (std::list<int>{3, 0}));
  EXPECT_EQ(other.ToList(), (std::list<int>{4, 0}));
  EXPECT_EQ(piece.front(), 3);
  EXPECT_EQ(piece.size(), 2);
  piece = other;
  EXPECT_TRUE(piece == other);
  piece = piece;  // self-assignment keeps the path
  EXPECT_EQ(piece.ToList(), (std::list<int>{4, 0}));
  root.clear();
  EXPECT_EQ(other.ToList(), (std::list<int>{4, 0}));
  ShellIndex assigned;
  assigned.Assign({7, 5, 0});
  EXPECT_EQ(assigned.front(), 7);
  EXPECT_EQ(assigned.ToList(), (std::list<int>{7, 5, 0}));
}

TEST(ShellIndexPath, LongPathsAreFreedWithoutDeepRecursion) {
  ShellIndex deep;
  // This builds one chain of two million entries. Freeing it with a nested call per entry would
  // risk exhausting the stack, so clear has to work without such nesting.
  for (int i = 0; i < 2000000; ++i) deep.push_front(i);
  EXPECT_EQ(deep.front(), 1999999);
  deep.clear();
  EXPECT_TRUE(deep.empty());
}
