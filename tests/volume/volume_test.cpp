/*
 * Pins down the geometry record Volume: its dimension and its start, size and spacing vectors,
 * which constructors, copies and setters fill in different ways. Further tests cover the bounding
 * box of a ball, the mapping between positions and node numbers, the bounds test, the scaling to
 * continuous coordinates and the printed form. Vector counts from 1, so the helpers AsVector and
 * Ints convert to and from std::vector to keep the expected values readable.
 */
#include "volume/volume.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> AsVector(const Vector<T>& v) {
  std::vector<T> r;
  // Runs from 1 to length inclusive; an empty Vector gives an empty result.
  for (int i = 1; i <= v.length; ++i) r.push_back(v[i]);
  return r;
}

Vector<int> Ints(std::vector<int> values) {
  Vector<int> v(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
  return v;
}

// Constructors given sizes but no spacing set it to 1, while those given just a dimension leave it
// at 0. The geometry falls back to a box for the empty and dimension-only forms, but to a ball
// when a position is given without one. In the two size forms the int after the geometry (7 and 3
// here) shows up nowhere in the result.
TEST(Volume, ConstructorsFillTheGeometry) {
  struct Case {
    const char* name;
    Volume volume;
    int dim;
    std::vector<int> start;
    std::vector<int> size;
    std::vector<double> spaceing;
    GeometryType geometry;
  };
  const Case kCases[] = {
      {"empty", Volume(), 0, {}, {}, {}, GEOMETRY_BOX},
      {"dimension only", Volume(3), 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, GEOMETRY_BOX},
      {"geometry and dimension",
       Volume(GEOMETRY_BALL, 2),
       2,
       {0, 0},
       {0, 0},
       {0, 0},
       GEOMETRY_BALL},
      {"sizes, second int lost",
       Volume(GEOMETRY_BALL, 7, 10, 20, 30),
       3,
       {0, 0, 0},
       {10, 20, 30},
       {1, 1, 1},
       GEOMETRY_BALL},
      {"plane sizes", Volume(GEOMETRY_BOX, 3, 4, 5), 2, {0, 0}, {4, 5}, {1, 1}, GEOMETRY_BOX},
      {"plane position defaults to ball",
       Volume(1, 2, 3, 4, 0.5, 0.25),
       2,
       {1, 2},
       {3, 4},
       {0.5, 0.25},
       GEOMETRY_BALL},
      {"box position",
       Volume(GEOMETRY_BOX, 1, 2, 3, 4, 5, 6, 0.5, 1.5, 2.5),
       3,
       {1, 2, 3},
       {4, 5, 6},
       {0.5, 1.5, 2.5},
       GEOMETRY_BOX},
      {"position defaults to ball",
       Volume(1, 2, 3, 4, 5, 6, 0.5, 1.5, 2.5),
       3,
       {1, 2, 3},
       {4, 5, 6},
       {0.5, 1.5, 2.5},
       GEOMETRY_BALL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.volume.dim, c.dim);
    EXPECT_EQ(AsVector(c.volume.start), c.start);
    EXPECT_EQ(AsVector(c.volume.size), c.size);
    EXPECT_EQ(AsVector(c.volume.spaceing), c.spaceing);
    EXPECT_EQ(c.volume.geometry, c.geometry);
  }
}

TEST(Volume, VectorConstructorTakesTheGivenLengths) {
  Vector<double> sp(2);
  sp[1] = 0.5;
  sp[2] = 2.0;
  // The dimension is stored as given and not matched to the vectors: it stays 3 although size and
  // spacing have two entries.
  Volume v(3, Ints({1, 2, 3}), Ints({4, 5}), sp);
  EXPECT_EQ(v.dim, 3);
  EXPECT_EQ(v.geometry, GEOMETRY_BOX);
  EXPECT_EQ(AsVector(v.start), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(AsVector(v.size), (std::vector<int>{4, 5}));
  EXPECT_EQ(AsVector(v.spaceing), (std::vector<double>{0.5, 2.0}));
}

TEST(Volume, CopiesAreIndependent) {
  Volume a(GEOMETRY_BALL, 1, 2, 3, 4, 5, 6, 0.5, 0.5, 1.0);
  Volume b(a);
  Volume c;
  c = a;
  // Changed after both copies were made, so shared storage would show up as 99 instead of 4.
  a.size[1] = 99;
  for (const Volume* v : {&b, &c}) {
    EXPECT_EQ(v->dim, 3);
    EXPECT_EQ(v->size[1], 4);
    EXPECT_EQ(v->start[3], 3);
    EXPECT_EQ(v->geometry, GEOMETRY_BALL);
  }
  // Starts with two axes, so the copy also has to bring the vectors to the source's three entries.
  Volume d(2);
  d.VolumeCopy(c);
  EXPECT_EQ(AsVector(d.spaceing), (std::vector<double>{0.5, 0.5, 1.0}));
}

// For a ball, start is the centre and size the radii. The box starts at centre - radius and spans
// 2 * radius + 1 voxels: centre 10 and radius 2 give start 8 and size 5. The geometry tag is
// carried over and stays a ball.
TEST(Volume, TransformToCubeGivesTheBallsBoundingBox) {
  Volume ball(GEOMETRY_BALL, 10, 10, 10, 2, 3, 4, 0.5, 0.5, 2.0);
  Volume box(2);
  EXPECT_EQ(box.TransformToCube(ball), 0);
  EXPECT_EQ(box.dim, 3);
  EXPECT_EQ(AsVector(box.start), (std::vector<int>{8, 7, 6}));
  EXPECT_EQ(AsVector(box.size), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(AsVector(box.spaceing), (std::vector<double>{0.5, 0.5, 2.0}));
  EXPECT_EQ(box.geometry, GEOMETRY_BALL);

  // Reuses the three-dimensional target, whose vectors must shrink to two entries.
  Volume disc(GEOMETRY_BALL, 5, 5, 1, 2, 1.0, 1.0);
  EXPECT_EQ(box.TransformToCube(disc), 0);
  EXPECT_EQ(AsVector(box.start), (std::vector<int>{4, 3}));
  EXPECT_EQ(AsVector(box.size), (std::vector<int>{3, 5}));
}

// A refusal returns 1 and must leave the target's dimension, start and size as they were.
TEST(Volume, TransformToCubeRefusesBoxesAndOtherDimensions) {
  Volume target(GEOMETRY_BOX, 1, 1, 1, 2, 2, 2, 1, 1, 1);
  Volume box(GEOMETRY_BOX, 10, 10, 10, 2, 3, 4, 1, 1, 1);
  Volume line(GEOMETRY_BALL, 1);
  for (Volume* refused : {&box, &line}) {
    EXPECT_EQ(target.TransformToCube(*refused), 1);
    EXPECT_EQ(target.dim, 3);
    EXPECT_EQ(AsVector(target.start), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(AsVector(target.size), (std::vector<int>{2, 2, 2}));
  }
}

TEST(Volume, SettersTakeVectorLengths) {
  Volume v(3);
  Vector<double> sp(2);
  sp[1] = 0.25;
  sp[2] = 4;
  // Takes the dimension from the vector length, here down from 3 to 2, and leaves start alone.
  v.SetCubeSizeAndSpaceing(Ints({7, 8}), sp);
  EXPECT_EQ(v.GetDim(), 2);
  EXPECT_EQ(AsVector(v.GetSize()), (std::vector<int>{7, 8}));
  EXPECT_EQ(v.GetSpaceing()[1], 0.25);
  EXPECT_EQ(v.start.length, 3);  // untouched

  Vector<int> size = Ints({1, 2, 3, 4});
  v.SetSize(size);
  EXPECT_EQ(v.dim, 4);
  v.SetStart(5, 6, 7);
  EXPECT_EQ(AsVector(v.start), (std::vector<int>{5, 6, 7}));
  // The two-argument form writes the first two entries and keeps the third, whereas the Vector
  // form below replaces the whole vector and its length.
  v.SetStart(1, 2);
  EXPECT_EQ(AsVector(v.start), (std::vector<int>{1, 2, 7}));
  Vector<int> start = Ints({9});
  v.SetStart(start);
  EXPECT_EQ(AsVector(v.start), (std::vector<int>{9}));
}

// Positions are relative to start, and node numbers run x first, then y, then z over the full
// size. The origin is therefore node 1 + 10 * (2 + 20 * 3) = 621, and calc_pos takes start off
// again.
TEST(Volume, NodeAndPositionAreInverse) {
  Volume v(GEOMETRY_BOX, 1, 2, 3, 10, 20, 30, 1, 1, 1);
  Vector<int> origin = Ints({0, 0, 0});
  EXPECT_EQ(v.calc_node(origin), 621);
  Vector<int> p(3);
  EXPECT_EQ(v.calc_pos(621, p), 0);
  EXPECT_EQ(AsVector(p), (std::vector<int>{0, 0, 0}));
  Vector<int> q = Ints({2, 5, 7});
  const int k = v.calc_node(q);
  v.calc_pos(k, p);
  EXPECT_EQ(AsVector(p), (std::vector<int>{2, 5, 7}));

  Volume plane(GEOMETRY_BOX, 1, 1, 4, 5, 1, 1);
  Vector<int> pp = Ints({2, 3});
  EXPECT_EQ(plane.calc_node(pp), 3 + 4 * 4);
  Vector<int> back(2);
  plane.calc_pos(19, back);
  EXPECT_EQ(AsVector(back), (std::vector<int>{2, 3}));

  // One dimension has no node numbering here and gives -1.
  Volume line(1);
  Vector<int> one = Ints({1});
  EXPECT_EQ(line.calc_node(one), -1);
}

// The valid range on each axis is 0 to size - 1, even though start is 5.
TEST(Volume, IsInIgnoresStart) {
  Volume v(GEOMETRY_BOX, 5, 5, 5, 2, 3, 4, 1, 1, 1);
  struct Case {
    int x, y, z, in;
  };
  const Case kCases[] = {{0, 0, 0, 1}, {1, 2, 3, 1},  {2, 0, 0, 0},  {0, 3, 0, 0},
                         {0, 0, 4, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    EXPECT_EQ(v.is_in(c.x, c.y, c.z), c.in);
  }
}

// Multiplies index by spacing axis by axis, for example 3 * 2.0 = 6. Start 9 is not added, and
// index 4 on the axis of size 3 is still converted.
TEST(Volume, DiscreteToContScalesBySpacing) {
  Volume v(GEOMETRY_BOX, 9, 9, 9, 2, 3, 4, 0.5, 0.5, 2.0);
  Vector<double> r = v.discreteToCont(Ints({2, 4, 3}));
  EXPECT_EQ(AsVector(r), (std::vector<double>{1.0, 2.0, 6.0}));
}

TEST(Volume, StreamOutput) {
  Volume v(GEOMETRY_BOX, 0, 0, 4, 5, 1, 1);
  std::ostringstream out;
  out << v;
  EXPECT_EQ(out.str(),
            "Volume\nDimension2\nStart:\n1:0\n2:0\n\nSize:\n1:4\n2:5\n\nd:\n1:1\n2:1\n\n");
}

}  // namespace
