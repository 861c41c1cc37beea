/*
 * Pins the defaults of a freshly built FilterOptions. The float fields are compared exactly, so a
 * default has to be the very float written here and a nearby value fails as well.
 */
#include "filter/filter_options.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterOptions, Defaults) {
  const FilterOptions o;
  EXPECT_EQ(o.tau, 2.0f);
  EXPECT_EQ(o.time_steps, 4);
  EXPECT_EQ(o.precision, 0.01f);
  EXPECT_EQ(o.multigrid_levels, 1);
  EXPECT_EQ(o.fixed_coeffs, 1);
  EXPECT_EQ(o.anicoeff1, 1.0f);
  EXPECT_EQ(o.anicoeff2, 1.0f);
  EXPECT_EQ(o.anicoeff3, 0.0f);
  EXPECT_EQ(o.dependence_type, 0);
  EXPECT_EQ(o.lambda, 0.1f);
  EXPECT_EQ(o.geometry_type, GEOMETRY_BOX);
  EXPECT_EQ(o.integration_size_x, 10);
  EXPECT_EQ(o.integration_size_y, 10);
  EXPECT_EQ(o.integration_size_z, 10);
  EXPECT_EQ(o.ip_flag, 1);
}

}  // namespace
