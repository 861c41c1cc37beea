#include "tree/cell_body_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof(u));
  return u;
}

struct Expected {
  double v[4];
};

void ExpectPoints(const CellBodyPoints& points, const std::vector<Expected>& newestFirst) {
  ASSERT_EQ(points.size(), newestFirst.size());
  size_t i = 0;
  for (const CellBodyPoints::Point& p : points) {
    SCOPED_TRACE(i);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(Bits(p[k]), Bits(newestFirst[i].v[k - 1])) << k;
    ++i;
  }
}

}  // namespace

// Points from compartment starts read back as the products of start and
// spacing, bit for bit, mixed with points given as doubles, newest first,
// whatever spacings and radii they share or do not.
TEST(CellBodyPoints, ReadBackTheValuesTheyWereGiven) {
  struct StartCase {
    int x, y, z;
    double sx, sy, sz;
    bool hasZ;
    double radius;
  };
  const StartCase kStarts[] = {
      {3, 4, 5, 0.5, 1.25, 2.0, true, 0.25},
      {7, 1, 9, 0.5, 1.25, 2.0, true, 0.25},  // same tail as the first
      {7, 1, 9, 0.1, 0.3, 0.7, true, 1.0 / 3.0},
      {2, 8, 6, 0.1, 0.3, 0.7, false, 0.35},  // no third axis: z is 0
      {0, 0, 0, 0.5, 1.25, 2.0, true, 0.25},
      {123456, 654321, 99999, 1e-3, 3.3, 17.1, true, 1e300},
      {-1, 65535, 65536, 0.5, 1.25, 2.0, true, 0.25},  // beyond 16 bits either side
      {65535, 0, 65535, 0.5, 1.25, 2.0, true, 0.25},
      {200, 73, 10, 0.5, 1.25, 2.0, true, 0.25},  // steps at and past 8 bits
      {73, 200, 138, 0.5, 1.25, 2.0, true, 0.25},
      {201, 72, 10, 0.5, 1.25, 2.0, true, 0.25},
      {73, 200, 138, 0.5, 1.25, 2.0, true, 0.25},
  };
  CellBodyPoints points;
  EXPECT_TRUE(points.empty());
  std::vector<Expected> expected;
  for (const StartCase& c : kStarts) {
    points.push_front(c.x, c.y, c.z, c.sx, c.sy, c.sz, c.hasZ, c.radius);
    expected.insert(expected.begin(),
                    Expected{{c.x * c.sx, c.y * c.sy, c.hasZ ? c.z * c.sz : 0.0, c.radius}});
  }
  const Expected kLiteral[] = {
      {{-0.0, 1.5, -2.25, 0.5}},
      {{0.1, 0.2, 0.3, std::nan("")}},
      {{-0.0, 1.5, -2.25, 0.5}},
  };
  for (const Expected& e : kLiteral) {
    points.push_front(CellBodyPoints::Point(e.v[0], e.v[1], e.v[2], e.v[3]));
    expected.insert(expected.begin(), e);
  }
  points.push_front(5, 5, 5, 0.5, 1.25, 2.0, true, 0.25);
  expected.insert(expected.begin(), Expected{{2.5, 6.25, 10.0, 0.25}});
  EXPECT_FALSE(points.empty());
  ExpectPoints(points, expected);

  // Walking back from the end meets the same points.
  auto it = points.end();
  for (size_t i = expected.size(); i-- > 0;) {
    --it;
    EXPECT_EQ(Bits((*it)[4]), Bits(expected[i].v[3]));
  }
  EXPECT_TRUE(it == points.begin());

  points.clear();
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(points.begin(), points.end());
  points.push_front(1, 2, 3, 2.0, 3.0, 4.0, true, 9.0);
  ExpectPoints(points, {{{2.0, 6.0, 12.0, 9.0}}});
}

// A body of many points with as many distinct radii keeps every one, also
// beyond the radii a packed point can name.
TEST(CellBodyPoints, ManyDistinctRadiiStayApart) {
  CellBodyPoints points;
  std::vector<Expected> expected;
  for (int i = 0; i < 70000; ++i) {
    const double r = std::sqrt(static_cast<double>(i));
    points.push_front(i, i % 7, i % 11, 0.3, 0.6, 0.9, true, r);
    expected.push_back(Expected{{i * 0.3, (i % 7) * 0.6, (i % 11) * 0.9, r}});
  }
  std::reverse(expected.begin(), expected.end());
  ExpectPoints(points, expected);
}
