/*
 * Tests how tree structures and links get their ids and names, and how one radius measurement
 * spreads over a small tree. The first two tests use bare objects. The third fills a solid bar of
 * voxels, takes compartments from its finest graph and joins a dendrite to a button through a
 * link, so that a single call on the dendrite must also fill the button's radii.
 */
#include "tree/structure.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tree/tree_fixtures.h"
#include "tree/link.h"

TEST(Structure, IdsCountOverAllKindsAndLinksApart) {
  Structure plain;
  Cellbody body;
  Dendrite dendrite;
  Button button;
  EXPECT_EQ(body.id, plain.id + 1);
  EXPECT_EQ(dendrite.id, plain.id + 2);
  EXPECT_EQ(button.id, plain.id + 3);
  EXPECT_EQ(plain.kind, 0);
  EXPECT_EQ(body.kind, 1);
  EXPECT_EQ(dendrite.kind, 2);
  EXPECT_EQ(button.kind, 3);
  Link a;
  Link b;
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_EQ(a.compartment, nullptr);
  EXPECT_EQ(a.proximalStructure, nullptr);
}

TEST(Structure, NamesAreCutTo39Characters) {
  Structure s;
  Link l;
  char noName[] = "noName";
  EXPECT_EQ(s.IsThisMyName(noName), 1);
  EXPECT_EQ(l.IsThisMyName(noName), 1);
  std::string longName(50, 'a');
  s.SetName(&longName[0]);
  l.SetName(&longName[0]);
  EXPECT_EQ(std::string(s.name), std::string(39, 'a'));
  EXPECT_EQ(std::string(l.name), std::string(39, 'a'));
  // The whole 50-character string is compared with the stored 39, so a cut name no longer matches
  // the text it was set from.
  EXPECT_EQ(s.IsThisMyName(&longName[0]), 0);
}

TEST(Structure, MeasuresEveryPathCompartmentThenItsOwnDownTheTree) {
  // A bar three voxels thick along x; spacing 1.
  auto cube = MakeCube(7, 3, 3);
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) (*cube)(x, y, z) = 1.0f;
  auto m = GraphWithTerminations(*cube, {0, 1, 1}, {});
  CompartmentList& list = *m->Finest();
  Compartment* a = CompartmentAt(list, 3, 1, 1);
  Compartment* b = CompartmentAt(list, 4, 1, 1);
  Compartment* end = CompartmentAt(list, 5, 1, 1);

  Dendrite dendrite;
  Link distal;
  distal.compartment = b;
  dendrite.SetDistalLink(&distal);
  dendrite.path = {a};
  Button button;
  button.SetCompartment(end);
  button.path = {b};
  distal.AddDistalStructure(&button);

  EXPECT_EQ(dendrite.measureRadii(0.5), 0);
  // The dendrite takes its distal junction as its own compartment.
  EXPECT_EQ(dendrite.compartment, b);
  // One compartment on the path plus the structure's own gives two radii, the path's first.
  ASSERT_EQ(dendrite.radii.size(), 2u);
  EXPECT_DOUBLE_EQ(dendrite.radii.front(), a->CalculateRadius(0.5, 1));
  // The bar holds the ball of radius 1 around its middle row, not radius 2.
  EXPECT_DOUBLE_EQ(dendrite.radii.front(), 1.0);
  ASSERT_EQ(button.radii.size(), 2u);
  EXPECT_DOUBLE_EQ(button.radii.back(), end->CalculateRadius(0.5, 1));
}
