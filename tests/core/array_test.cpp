#include "core/array.h"

#include <gtest/gtest.h>

TEST(Array, Placeholder) { EXPECT_EQ(Array<int>().length, 0); }
