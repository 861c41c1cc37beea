/*
 * Fills one CompartmentRefs from both ends, then copies, assigns and clears it, comparing its
 * state along the way with the std::list of the same pointers.
 */
#include "tree/compartment_refs.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

// Gives a distinct non-null pointer for each small index, P(0) being address 8 and P(3) address
// 32. No compartment lives there, so these may be stored and compared but not dereferenced.
Compartment* P(int i) { return reinterpret_cast<Compartment*>(static_cast<uintptr_t>(8 * (i + 1))); }

// The refs read as the list of what was added, whether never filled,
// filled, copied, or cleared again.
TEST(CompartmentRefs, ReadsAsTheListOfWhatWasAdded) {
  CompartmentRefs refs;
  EXPECT_TRUE(refs.empty());
  EXPECT_EQ(refs.size(), 0u);
  EXPECT_EQ(refs.begin(), refs.end());
  EXPECT_EQ(refs, std::list<Compartment*>{});
  refs.push_back(P(1));
  refs.push_back(P(2));
  refs.push_front(P(0));
  EXPECT_EQ(refs, (std::list<Compartment*>{P(0), P(1), P(2)}));
  EXPECT_EQ(refs.front(), P(0));
  EXPECT_EQ(refs.back(), P(2));
  EXPECT_EQ(std::vector<Compartment*>(refs.begin(), refs.end()),
            (std::vector<Compartment*>{P(0), P(1), P(2)}));

  CompartmentRefs copy(refs);
  copy.push_back(P(3));
  EXPECT_EQ(refs.size(), 3u);
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_NE(refs, copy.ToList());
  copy = refs;
  EXPECT_EQ(copy, refs);

  refs.clear();
  EXPECT_TRUE(refs.empty());
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(refs, CompartmentRefs());
}

}  // namespace
