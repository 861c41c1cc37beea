/*
 * Follows one list through its exchange with marks: terminations are turned into Mark objects,
 * then AddMark and DeleteMark edit the terminations. A termination is held twice, as the ENDPOINT
 * flag and as an entry in buttonCompList, and both have to agree after an edit. The steps share
 * one list and build on each other, so their order matters.
 */
#include "tree/compartment_list.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"
#include "tests/tree/shapes.h"
#include "tree/mark.h"

using treetest::At;
using treetest::BuildFinestLevel;

namespace {

constexpr auto& V = Vec;

}  // namespace

TEST(MarkList, TerminationsBecomeMarksAndMarksEditTerminations) {
  auto cube = treetest::RodCube(6);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  std::list<Mark*> marks;
  EXPECT_EQ(list->createMarkList(marks), 0);
  EXPECT_TRUE(marks.empty());

  Compartment* tip = At(t, *cube, 5, 1, 1);
  tip->flags |= ENDPOINT;
  list->buttonCompList.push_back(tip);
  ASSERT_EQ(list->createMarkList(marks), 0);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.front()->compartmentId, tip->id);
  EXPECT_EQ(marks.front()->state, Mark::MARK_TERMINATION);
  EXPECT_EQ(marks.front()->position[1], 5);

  struct Case {
    const char* name;
    int x, y, z;
    int result;
  };
  At(t, *cube, 0, 1, 1)->flags |= NOTCONNECTED;
  const Case kCases[] = {{"a termination already", 5, 1, 1, 10003},
                         {"outside every compartment", 5, 0, 0, 10002},
                         {"not connected", 0, 1, 1, 10004}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Vector<int> p = V(c.x, c.y, c.z);
    // The id starts as 99, so the -1 expected below proves that a refused AddMark resets it.
    Mark m(p, Mark::MARK_UNSET, 99);
    testing::internal::CaptureStdout();
    EXPECT_EQ(list->AddMark(m), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Try to add mark at position1:" + std::to_string(c.x) + "\n2:" + std::to_string(c.y) +
                  "\n3:" + std::to_string(c.z) + "\n\n");
    EXPECT_EQ(m.compartmentId, -1);
  }

  Vector<int> p = V(3, 1, 1);
  Mark added(p, Mark::MARK_UNSET, -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(list->AddMark(added), 0);
  testing::internal::GetCapturedStdout();
  Compartment* middle = At(t, *cube, 3, 1, 1);
  EXPECT_EQ(added.compartmentId, middle->id);
  EXPECT_TRUE(middle->flags & ENDPOINT);
  EXPECT_EQ(list->buttonCompList, (std::list<Compartment*>{tip, middle}));
  EXPECT_EQ(list->DeleteMark(added.compartmentId), 0);
  EXPECT_FALSE(middle->flags & ENDPOINT);
  EXPECT_EQ(list->buttonCompList, std::list<Compartment*>{tip});
  // The first DeleteMark removed the flag and the list entry, so the same id no longer names a
  // termination.
  EXPECT_EQ(list->DeleteMark(middle->id), 10002);
  EXPECT_EQ(list->updateButtonCompListWithMarkList(marks), 0);
  // The marks made by createMarkList belong to the caller, who has to delete them.
  for (Mark* m : marks) delete m;
}
