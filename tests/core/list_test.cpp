/*
 * Tests the linked List together with the paged memory pool its nodes come from. The pool's state
 * is static and counts users: the first List or MemoryManagement object opens page 0, and the end
 * of the last one frees every page. Because that state and its printed messages are shared by the
 * whole process, tests capture the output and depend on earlier tests having released their users.
 * The later tests drive the pool directly up to its page and request limits.
 */
#include "core/list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/memory_management.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Collects the values by moving the list's own cursor, hence the non-const reference. An empty
// list fails at the first GetElement; otherwise the walk ends when Move returns 0 at the last
// node.
std::vector<int> Walk(List<int>& list) {
  std::vector<int> values;
  list.GoToHead();
  int v = 0;
  while (list.GetElement(v) == 1) {
    values.push_back(v);
    if (list.Move() == 0) break;
  }
  return values;
}

TEST(List, FirstListOpensThePoolAndLastFreesIt) {
  // A user left over from another test would mean the pool is already open, and the messages
  // expected below would not appear.
  ASSERT_EQ(MemoryManagement::nrOfUser, 0);
  CaptureStdout();
  // Heap objects let the test end the second list while the first still keeps the pool open.
  auto* first = new List<int>;
  EXPECT_EQ(GetCapturedStdout(),
            "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 0\n");

  CaptureStdout();
  auto* second = new List<int>;
  delete second;
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(MemoryManagement::nrOfUser, 1);

  CaptureStdout();
  delete first;
  EXPECT_EQ(GetCapturedStdout(), "Free page 0\nMemoryManagement: Freed memory!!!\n");
  EXPECT_EQ(MemoryManagement::nrOfUser, 0);

  // A later first user opens a fresh pool.
  CaptureStdout();
  {
    List<int> again;
    again.Append(1);
  }
  EXPECT_EQ(GetCapturedStdout(),
            "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 0\n"
            "Free page 0\nMemoryManagement: Freed memory!!!\n");
}

TEST(List, WalkVisitsValuesInAppendOrder) {
  List<int> list;
  int v = -1;
  list.GoToHead();
  EXPECT_EQ(list.GetElement(v), 0);

  for (int i = 1; i <= 3; ++i) list.Append(i);
  EXPECT_EQ(list.Length(), 3);
  list.GoToHead();
  EXPECT_EQ(list.GetElement(v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(list.Move(), 1);
  list.GetElement(v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(list.Move(), 1);
  list.GetElement(v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(list.Move(), 0);
  // A failed Move leaves no current element, so the cursor is past the end and no longer on 3.
  EXPECT_EQ(list.GetElement(v), 0);
}

TEST(List, CopiesDoNotShareNodes) {
  List<int> a;
  a.Append(1);
  a.Append(2);
  List<int> b(a);
  b.Append(3);
  List<int> c;
  // The 9 must vanish in the assignment below, which replaces the contents and does not append to
  // them.
  c.Append(9);
  c = a;
  a.Append(4);
  EXPECT_EQ(Walk(a), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Walk(b), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Walk(c), (std::vector<int>{1, 2}));
  EXPECT_EQ(c.Length(), 2);
  c = c;
  EXPECT_EQ(Walk(c), (std::vector<int>{1, 2}));
}

TEST(List, ArrayOfListsCountsEverySlotAndKeepsListsWhenGrowing) {
  {
    Array<List<int> > lists;
    lists.Reset(3);
    EXPECT_EQ(MemoryManagement::nrOfUser, 4);  // slot 0 included
    lists[1].Append(7);
    lists[3].Append(8);
    List<int> extra;
    extra.Append(5);
    // Index 5 lies beyond the capacity of 3, so the array moves to a new block and the lists in
    // slots 1 and 3 must arrive with their nodes.
    lists.SetElement(5, extra);
    EXPECT_EQ(Walk(lists[1]), (std::vector<int>{7}));
    EXPECT_EQ(Walk(lists[3]), (std::vector<int>{8}));
    EXPECT_EQ(Walk(lists[5]), (std::vector<int>{5}));
  }
  // Zero users shows that the lists of the outgrown block were destroyed as well as those of the
  // final one.
  EXPECT_EQ(MemoryManagement::nrOfUser, 0);
}

TEST(MemoryManagement, RequestThatFillsThePageOpensANewOne) {
  CaptureStdout();
  {
    MemoryManagement pool(50);
    const int page = MemoryManagement::maxByte;
    ASSERT_EQ(page, 50 << 20);
    unsigned char* almost = pool.GetMemory(page - 1);  // strictly less than the page fits
    // Writes the last byte of the block, which shows that the whole requested size is usable.
    almost[page - 2] = 1;
    EXPECT_EQ(MemoryManagement::nrofpages, 1);

    // Drops the opening messages and starts a new capture, so the next reading holds the second
    // page's messages alone.
    GetCapturedStdout();
    CaptureStdout();
    CaptureStderr();
    // With page - 1 bytes used, one more makes exactly the page size. A request must stay strictly
    // below that, so a new page is opened.
    unsigned char* next = pool.GetMemory(1);
    EXPECT_EQ(GetCapturedStderr(), "Out of memory in Page 0\n");
    EXPECT_EQ(GetCapturedStdout(),
              "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 1\n");
    EXPECT_EQ(MemoryManagement::nrofpages, 2);
    EXPECT_EQ(next, MemoryManagement::page[1]);
    // usedByte starts again with the new page, while maxUsedBytes keeps the highest fill, reached
    // on page 0.
    EXPECT_EQ(MemoryManagement::usedByte, 1);
    EXPECT_EQ(MemoryManagement::maxUsedBytes, page - 1);
    // Starts before the scope ends, so that the pool's closing messages are what the check below
    // reads.
    CaptureStdout();
  }
  EXPECT_EQ(GetCapturedStdout(), "Free page 0\nFree page 1\nMemoryManagement: Freed memory!!!\n");
}

TEST(MemoryManagement, StreamOutputListsTheCounters) {
  CaptureStdout();
  {
    MemoryManagement pool;
    pool.GetMemory(16);
    std::ostringstream out;
    out << pool;
    // The page size is printed in bytes: 50 * 1024 * 1024 = 52428800.
    EXPECT_EQ(out.str(),
              "------MemoryManagement----\nNrOfUser:1\nUsedByte:16\nmaxByte:52428800\n"
              "maxUsedBytes:16\n--------------------------\n");
  }
  GetCapturedStdout();
}

TEST(MemoryManagementDeathTest, RequestWithoutUserEndsProcess) {
  EXPECT_EXIT(
      {
        alignas(MemoryManagement) unsigned char room[sizeof(MemoryManagement)];
        auto* pool = new (room) MemoryManagement;
        pool->~MemoryManagement();
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        pool->GetMemory(8);
      },
      testing::ExitedWithCode(1), "^request for memory but no User!!!, quit\n");
}

TEST(MemoryManagementDeathTest, RequestLargerThanAPageEndsProcess) {
  // A request of exactly one page cannot pass the strict comparison even on an empty page, so
  // opening another would not help. These messages already go to standard error and need no
  // redirection.
  EXPECT_EXIT(
      {
        MemoryManagement pool;
        pool.GetMemory(50 << 20);
      },
      testing::ExitedWithCode(1),
      "^Out of memory in Page 0\nPage to small try to alloc 52428800 quit\\.\n");
}

TEST(MemoryManagementDeathTest, PageLimitEndsProcess) {
  // The page count is changed in the child process alone, so the pool of the test process keeps
  // its true value.
  EXPECT_EXIT(
      {
        MemoryManagement pool;
        MemoryManagement::nrofpages = 200;  // as if every page were taken
        pool.createNewPage(50);
      },
      testing::ExitedWithCode(1),
      "^MemoryManagement::Cant Malloc, max nr of pages reached, quit\n");
}

}  // namespace
