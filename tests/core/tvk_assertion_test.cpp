/*
 * Streams a copy of a tvkAssertion and compares the whole text, so all four constructor arguments
 * must survive copying; the reason precedes the message there.
 */
#include "core/tvk_assertion.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(TvkAssertion, StreamsMessageReasonAndPlace) {
  const tvkAssertion original("size mismatch", "slice too short", "reader.h", 42);
  const tvkAssertion copy(original);
  std::ostringstream out;
  out << copy;
  EXPECT_EQ(out.str(),
            "Message: slice too short\n"
            "Reason: size mismatch in\n"
            "File: reader.h, Line: 42\n");
}

}  // namespace
