/*
 * Follows two marks through construction, labelling and copying. The steps share a and b and must
 * keep their order, because each label check counts the blanks that earlier calls put in front.
 */
#include "tree/mark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Marks, LabelsIdsAndCopies) {
  // Ids are compared relative to the counter, so marks made earlier in the process do no harm.
  const int first = Mark::idCounter;
  Mark a;
  EXPECT_EQ(a.id, first);
  EXPECT_EQ(std::string(a.label), "label id:" + std::to_string(first));
  EXPECT_EQ(a.state, Mark::MARK_UNSET);
  EXPECT_EQ(a.compartmentId, -1);
  EXPECT_EQ(a.position.length, 3);
  EXPECT_EQ(a.alive, 1);

  Vector<int> p(3);
  p[1] = 4;
  p[2] = 5;
  p[3] = 6;
  Mark b(p, Mark::MARK_TERMINATION, 17);
  EXPECT_EQ(b.id, first + 1);
  EXPECT_EQ(b.position[3], 6);
  EXPECT_EQ(b.compartmentId, 17);

  char abc[] = "abc";
  EXPECT_EQ(a.SetMarkLabel(abc), 0);
  EXPECT_EQ(std::string(a.label), " abc");
  char buffer[41];
  EXPECT_EQ(a.GetMarkLabel(buffer), 0);
  EXPECT_EQ(std::string(buffer), "  abc");

  EXPECT_EQ(a = b, 0);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.compartmentId, 17);
  EXPECT_EQ(a.position[1], 4);
  EXPECT_EQ(std::string(a.label), " " + std::string(b.label));
  a = a;  // each copy adds a blank, also onto itself
  EXPECT_EQ(std::string(a.label), "  " + std::string(b.label));

  std::string longText(60, 'x');
  a.SetMarkLabel(&longText[0]);
  // Of 60 characters 39 stay in the label; reading adds a blank, and 40 characters plus the
  // terminator exactly fill the 41 bytes of buffer.
  EXPECT_EQ(std::strlen(a.label), 39u);
  for (int i = 0; i < 5; ++i) a = a;
  EXPECT_EQ(std::strlen(a.label), 39u);
  EXPECT_EQ(a.GetMarkLabel(buffer), 0);
  EXPECT_EQ(std::strlen(buffer), 40u);
}
