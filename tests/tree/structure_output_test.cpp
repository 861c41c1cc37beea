/*
 * Checks the ways a neuron tree is written out: as hoc text for NEURON, as point, radius and
 * segment lists for DX, and as balls painted into a voxel cube. The trees come from LineTree,
 * which runs the graph walk and measures radii, or from structures linked by hand so that paths
 * and radii can be chosen. A structure leads to its distal link and the link to the structures
 * beyond it, and the output follows that chain outwards from the body. In the hoc and DX output a
 * compartment at voxel index i lies at (i + 0.5) * spacing.
 */
#include "tree/structure_output.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tree/neuron_runner.h"
#include "tests/tree/tree_fixtures.h"

namespace {

// A 1-voxel line along x from the body at x = 0 to a termination at x = 2,
// spacing (1, 1, 2); walked and measured.
struct LineTree {
  // Declared before graph and therefore destroyed after it, since the graph is built on this cube.
  std::unique_ptr<DataCube> cube = MakeCube(3, 1, 1, 1.0, 1.0, 2.0);
  std::unique_ptr<MultiCompartmentList> graph;
  // Stays null if the walk leaves no cell body, so the tests assert it before they follow its
  // links.
  Cellbody* body = nullptr;

  LineTree() {
    SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    graph = GraphWithTerminations(*cube, {0, 0, 0}, {{2, 0, 0}});
    // Has to come before measureRadii, which needs the structures that this walk creates.
    graph->WalkFromButtonsToBodyAndCreateNeuronStructure();
    body = graph->GetCellBody();
    if (body != nullptr) body->measureRadii(0.5);
  }
};

// A cell body on a compartment with the link that its sections hang from.
struct BodyAndRoot {
  // body and root point at each other, so the object has to stay where it was built: a copy would
  // still point into the first one.
  Cellbody body;
  Link root;

  explicit BodyAndRoot(Compartment* c) {
    body.SetCompartment(c);
    root.compartment = c;
    root.SetProximalStructure(&body);
    body.SetDistalLink(&root);
  }
};

}  // namespace

TEST(TreeHoc, WritesOneSectionPerStructureWithDiameters) {
  LineTree tree;
  ASSERT_NE(tree.body, nullptr);
  // The links are followed outwards: body, its link, the dendrite, the dendrite's link, the
  // button. The ids are read from the structures because the section names contain them.
  const Structure* dendrite = tree.body->distalLink->distalStructures.front();
  const Structure* button = dendrite->distalLink->distalStructures.front();
  const std::string d = std::to_string(dendrite->id);
  const std::string b = std::to_string(button->id);
  std::ostringstream hoc;
  // The body's compartment lies at z = (0 + 0.5) * 2 = 1, and its section runs from z = 0 to
  // there. Each later section repeats the last point of its parent, and the button is written
  // under the name Dendrite too.
  hoc << *tree.body;
  // Every radius is half the smallest spacing, 0.5: diameter 1.
  const std::string expected =
      "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
      "{pt3dadd(0.5, 0.5, 0, 1)}\n{pt3dadd(0.5, 0.5, 1, 1)}\n"
      "{create Dendrite" + d + "}\n{connect Dendrite" + d + "(0), Cellbody(1)}\n"
      "{access Dendrite" + d + "}\n{nseg=2}\n{pt3dclear()}\n"
      "{pt3dadd(0.5, 0.5, 1, 1)}\n{pt3dadd(1.5, 0.5, 1, 1)}\n\n"
      "{create Dendrite" + b + "}\n{connect Dendrite" + b + "(0), Dendrite" + d + "(1)}\n"
      "{access Dendrite" + b + "}\n{nseg=2}\n{pt3dclear()}\n"
      "{pt3dadd(1.5, 0.5, 1, 1)}\n{pt3dadd(2.5, 0.5, 1, 1)}\n\n";
  EXPECT_EQ(hoc.str(), expected);
}

TEST(TreeHoc, NeuronLoadsTheTreeWithEverySection) {
  LineTree tree;
  ASSERT_NE(tree.body, nullptr);
  const Structure* dendrite = tree.body->distalLink->distalStructures.front();
  const Structure* button = dendrite->distalLink->distalStructures.front();
  const std::string d = "Dendrite" + std::to_string(dendrite->id);
  const std::string b = "Dendrite" + std::to_string(button->id);
  std::ostringstream hoc;
  hoc << *tree.body;
  // topology() prints the tree of connected sections. The section name before print makes the
  // button the current section for that statement, so diam3d and L refer to it.
  hoc << "topology()\n" << b << " print \"diam:\", diam3d(0), \" L:\", L\n";
  // This needs nrniv on the PATH: if it cannot be started, the child exits with 127 and the next
  // check stops the test.
  const RunResult r = RunNeuron(hoc.str());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Cellbody(0-1)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(d + "(0-1)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(b + "(0-1)"), std::string::npos) << r.out;
  // The button starts at the dendrite's end: the diameter is twice the
  // measured radius and the section one voxel long.
  EXPECT_NE(r.out.find("diam:1  L:1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

TEST(TreeHoc, ConnectLinesAndSectionsAsTheKindsDemand) {
  auto cube = MakeCube(3, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The graph only supplies compartments here. No walk is run, so the structures below are linked
  // by hand.
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {});
  CompartmentList& list = *m->Finest();
  BodyAndRoot tree(list.body);
  Link& root = tree.root;
  Button button;
  button.SetCompartment(CompartmentAt(list, 2, 0, 0));
  button.SetProximalLink(&root);
  // radii holds one entry more than path. The path is empty here, so the single entry belongs to
  // the button's own compartment, and its diameter is 2 * 0.25 = 0.5.
  button.radii = {0.25};
  root.AddDistalStructure(&button);
  Dendrite dendrite;
  Link end;
  end.compartment = CompartmentAt(list, 1, 0, 0);
  dendrite.SetProximalLink(&root);
  dendrite.SetDistalLink(&end);
  dendrite.radii = {0.75};
  // Sections are written in the order in which they were added to the link, so the button comes
  // before this dendrite.
  root.AddDistalStructure(&dendrite);

  std::ostringstream hoc;
  hoc << root;
  const std::string b = std::to_string(button.id);
  const std::string d = std::to_string(dendrite.id);
  // A button on the body: two blanks and an empty line; an empty path is one
  // point.
  EXPECT_EQ(hoc.str(),
            "{create Dendrite" + b + "}\n{connect  Dendrite" + b + "(0), Cellbody(1)}\n\n"
            "{access Dendrite" + b + "}\n{nseg=1}\n{pt3dclear()}\n{pt3dadd(2.5, 0.5, 0.5, 0.5)}\n\n"
            "{create Dendrite" + d + "}\n{connect Dendrite" + d + "(0), Cellbody(1)}\n"
            "{access Dendrite" + d + "}\n{nseg=1}\n{pt3dclear()}\n{pt3dadd(1.5, 0.5, 0.5, 1.5)}\n\n");
}

TEST(TreeHoc, PointsRunFromTheBodySideWithTheirOwnRadiiAndEachAxisSpacing) {
  // Spacings differ on every axis, radii differ at every point.
  auto cube = MakeCube(4, 1, 1, 0.5, 2.0, 3.0);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {});
  CompartmentList& list = *m->Finest();
  BodyAndRoot tree(list.body);
  Link& root = tree.root;
  Link end;
  end.compartment = CompartmentAt(list, 3, 0, 0);
  Dendrite dendrite;
  dendrite.SetProximalLink(&root);
  dendrite.SetDistalLink(&end);
  // Walking order from the distal junction towards the body, then the own
  // compartment, as measureRadii appends them.
  dendrite.path = {CompartmentAt(list, 2, 0, 0), CompartmentAt(list, 1, 0, 0), list.body};
  // The first three entries go with the path and 0.4 with the dendrite's own compartment. The
  // output turns the path round to start at the body, so the diameters run 0.6, 0.4, 0.2 and then
  // 0.8.
  dendrite.radii = {0.1, 0.2, 0.3, 0.4};
  root.AddDistalStructure(&dendrite);

  std::ostringstream hoc;
  hoc << root;
  const std::string d = std::to_string(dendrite.id);
  EXPECT_EQ(hoc.str(), "{create Dendrite" + d + "}\n{connect Dendrite" + d +
                           "(0), Cellbody(1)}\n{access Dendrite" + d +
                           "}\n{nseg=4}\n{pt3dclear()}\n"
                           "{pt3dadd(0.25, 1, 1.5, 0.6)}\n{pt3dadd(0.75, 1, 1.5, 0.4)}\n"
                           "{pt3dadd(1.25, 1, 1.5, 0.2)}\n{pt3dadd(1.75, 1, 1.5, 0.8)}\n\n");

  std::ostringstream radii, positions, connections;
  // Index of the last point written, which for this overload is also the point that the link's
  // sections start from. Four new points take it from 1 to 5, and the first segment is 1 2.
  int counter = 1;
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, root), 0);
  EXPECT_EQ(counter, 5);
  // DX gets the radii themselves, where the hoc text has diameters.
  EXPECT_EQ(radii.str(), "0.3\n0.2\n0.1\n0.4\n");
  EXPECT_EQ(positions.str(), "0.25 1 1.5\n0.75 1 1.5\n1.25 1 1.5\n1.75 1 1.5\n");
  EXPECT_EQ(connections.str(), "1 2\n2 3\n3 4\n4 5\n");
}

TEST(TreeHoc, StructureWithoutProximalWritesACommentNotACommand) {
  Dendrite orphan;
  std::ostringstream hoc;
  hoc << orphan;
  EXPECT_EQ(hoc.str(), "/* Error no CELLBODY but proximal=0 */\n");
  // A link that has no proximal structure counts the same as having no link at all, so both give
  // the same text.
  Link dangling;
  Dendrite child;
  child.SetProximalLink(&dangling);
  std::ostringstream hoc2;
  hoc2 << child;
  EXPECT_EQ(hoc2.str(), hoc.str());
  // NEURON reads past it.
  const RunResult r = RunNeuron(hoc.str() + "print \"after\"\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("after"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

TEST(TreeDX, CollectsPointsAndSegmentsOfTheTree) {
  LineTree tree;
  ASSERT_NE(tree.body, nullptr);
  std::ostringstream radii, positions, connections;
  // -1 means that no point has been written yet, so the first one gets index 0.
  int counter = -1;
  int parent = 0;
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, parent, *tree.body), 0);
  // Body 2 points, dendrite 2, button 2; each section hangs on its parent's
  // last point.
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(radii.str(), "0.5\n0.5\n0.5\n0.5\n0.5\n0.5\n");
  EXPECT_EQ(positions.str(), "0.5 0.5 0\n0.5 0.5 1\n0.5 0.5 1\n1.5 0.5 1\n1.5 0.5 1\n2.5 0.5 1\n");
  // Segments 1 2 and 3 4 have no length: they join a parent's last point to the same position
  // repeated as the first point of the next section.
  EXPECT_EQ(connections.str(), "0 1\n1 2\n2 3\n3 4\n4 5\n");
}

TEST(TreeDX, BodyAloneIsTwoPointsAndOneSegment) {
  auto cube = MakeCube(1, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {});
  // The walk must also succeed when the body is the only compartment and there is no termination
  // to start from.
  ASSERT_EQ(m->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0);
  std::ostringstream radii, positions, connections;
  int counter = -1;
  int parent = 0;
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, parent, *m->GetCellBody()), 0);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(radii.str(), "0.5\n0.5\n");
  EXPECT_EQ(connections.str(), "0 1\n");
  Dendrite orphan;
  // A structure without a proximal link is refused with 1. The streams have been checked by now,
  // so what this call does to them no longer matters.
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, parent, orphan), 1);
}

TEST(TreeDX, SectionsOfOneJunctionShareItsPoint) {
  auto cube = MakeCube(3, 1, 1);
  SetVoxels(*cube, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  auto m = GraphWithTerminations(*cube, {0, 0, 0}, {});
  CompartmentList& list = *m->Finest();
  Link root;
  root.compartment = list.body;
  Cellbody body;
  root.SetProximalStructure(&body);
  Button a, b;
  for (Button* s : {&a, &b}) {
    s->SetProximalLink(&root);
    s->SetCompartment(CompartmentAt(list, 2, 0, 0));
    // One radius and an empty path make one point for each button.
    s->radii = {1.0};
    root.AddDistalStructure(s);
  }
  std::ostringstream radii, positions, connections;
  // Both buttons must start from point 4 while the counter moves on. If the second took the
  // running counter as its parent, its segment would be 5 6 instead of 4 6.
  int counter = 4;
  EXPECT_EQ(createDataForDX(radii, positions, connections, counter, root), 0);
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(connections.str(), "4 5\n4 6\n");
}

TEST(TreeCube, DrawBallSetsTheVoxelsWithinTheRadius) {
  struct Case {
    const char* name;
    double cx, cy, cz, r;
    int expected;
    int start;  // of the cube on every axis; centres are voxel indices all the same
  };
  // Distances run between whole voxels, and a centre of 4.9 falls in voxel 4. A radius of 1.5
  // there takes in the centre, three faces and three edges at 1.41, but not the corner at 1.73,
  // which makes 7.
  const Case cases[] = {
      {"half voxel: centre only", 2.5, 2.5, 2.5, 0.5, 1, 0},
      {"radius 1: centre and six faces", 2.5, 2.5, 2.5, 1.0, 7, 0},
      {"at a corner: the in-range octant", 0.2, 0.2, 0.2, 1.0, 4, 0},
      {"beyond the far faces", 4.9, 4.9, 4.9, 1.5, 7, 0},
      {"cube starting at 2: corner octant", 0.2, 0.2, 0.2, 1.0, 4, 2},
      {"cube starting at 2: far faces", 4.9, 4.9, 4.9, 1.5, 7, 2},
      {"cube starting at -3: corner octant", 0.2, 0.2, 0.2, 1.0, 4, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(5, 5, 5);
    // Moves the cube's start after it is made. The expected counts stay the same for 0, 2 and -3,
    // so drawBall must not shift the centre by it.
    for (int a = 1; a <= 3; ++a) cube->start[a] = c.start;
    // The elements are numbered 1 to 3 for x, y and z.
    Vector<double> centre(3);
    centre[1] = c.cx;
    centre[2] = c.cy;
    centre[3] = c.cz;
    EXPECT_EQ(drawBall(cube.get(), centre, c.r), 0);
    int set = 0;
    for (int i = 0; i < 125; ++i) set += (*cube)(i) == 1.0f;
    EXPECT_EQ(set, c.expected);
  }
}

TEST(TreeCube, DrawBallReachesTheRadiusOnAxesWithSpacingBelowOne) {
  // The radius is in the spacing's units: on an axis with spacing 0.25 a
  // radius of 1 reaches 4 voxels.
  struct Case {
    const char* name;
    double sx, sy, sz;
    int expected;
  };
  // 257 is the number of whole-number points within 4 of the origin. With 0.25 on x only, a step
  // in y or z already uses up the radius, so those neighbours allow no x offset: 9 + 4 = 13.
  const Case cases[] = {
      {"spacing 0.25 everywhere: the whole ball of 4 voxels", 0.25, 0.25, 0.25, 257},
      {"spacing 0.25 on x only: 9 along x, the 4 face neighbours", 0.25, 1.0, 1.0, 13},
      {"spacing 1: centre and six faces", 1.0, 1.0, 1.0, 7},
      {"spacing 2: centre only", 2.0, 2.0, 2.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(11, 11, 11, c.sx, c.sy, c.sz);
    Vector<double> centre(3);
    centre[1] = centre[2] = centre[3] = 5.5;
    EXPECT_EQ(drawBall(cube.get(), centre, 1.0), 0);
    int set = 0;
    for (int i = 0; i < cube->NrOfElements(); ++i) set += (*cube)(i) == 1.0f;
    EXPECT_EQ(set, c.expected);
    // Nothing beyond the radius.
    for (int x = 0; x < 11; ++x) {
      for (int y = 0; y < 11; ++y) {
        for (int z = 0; z < 11; ++z) {
          if ((*cube)(x, y, z) == 1.0f) {
            // The count alone would miss voxels set in the wrong place. 5 is the voxel that holds
            // the centre 5.5.
            EXPECT_LE(cube->DCNorm(x - 5, y - 5, z - 5), 1.0);
          }
        }
      }
    }
  }
}

// Spacings and radii from a volume file are anything the reader let through:
// the ball keeps to the cube and the painting ends, whatever they are.
TEST(TreeCube, DrawBallKeepsToTheCubeForAnyCentreRadiusAndSpacing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double spacing;  // on every axis
    double centre;   // on every axis
    double r;
    int expected;  // voxels set in the 7 x 7 x 7 cube
  };
  // The reach in voxels is the radius divided by the size of the spacing, and 1 / 1e-30 is far
  // beyond an int. Converting such a double to int is undefined in C++, so the range has to be cut
  // to the cube first. A reach of 1.5e30 / 1e30 = 1.5 voxels gives 1 + 6 + 12 = 19, and 0.75 /
  // 0.25 = 3 voxels gives 123.
  const Case cases[] = {
      {"tiny spacing: the ball covers the cube", 1e-30, 3.5, 1.0, 343},
      {"tiny spacing, centre far outside but within the radius", 1e-30, -1e20, 1.0, 343},
      {"tiny spacing, centre beyond the radius", 1e-30, -1e31, 1.0, 0},
      {"huge spacing: centre only", 1e30, 3.5, 1.0, 1},
      {"huge spacing and radius: centre, faces and edges", 1e30, 3.5, 1.5e30, 19},
      {"negative spacing reaches as far as its size", -0.25, 3.5, 0.75, 123},
      {"tiny negative spacing: the ball covers the cube", -1e-29, 3.5, 1.0, 343},
      {"huge negative radius", -1.5e30, 3.5, -1.5e30, 0},
      {"centre beyond an int, radius reaching the cube", 1.0, 1e20, 2e20, 343},
      {"centre beyond an int, radius short of the cube", 1.0, -1e20, 1.0, 0},
      {"infinite radius", 1.0, 3.5, inf, 343},
      {"infinite centre", 1.0, inf, inf, 0},
      {"centre no number", 1.0, nan, 1.0, 0},
      {"radius no number", 1.0, 3.5, nan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = MakeCube(7, 7, 7, c.spacing, c.spacing, c.spacing);
    Vector<double> centre(3);
    centre[1] = centre[2] = centre[3] = c.centre;
    // Painting nothing is not an error: the result is 0 even for a centre or radius that is no
    // number.
    EXPECT_EQ(drawBall(cube.get(), centre, c.r), 0);
    int set = 0;
    for (int i = 0; i < cube->NrOfElements(); ++i) set += (*cube)(i) == 1.0f;
    EXPECT_EQ(set, c.expected);
  }
}

TEST(TreeCube, PaintsTheTreeAsBalls) {
  LineTree tree;
  ASSERT_NE(tree.body, nullptr);
  // A separate cube of the same shape and spacing, so the voxels checked below are set by the
  // painting and not by LineTree.
  auto plot = MakeCube(3, 1, 1, 1.0, 1.0, 2.0);
  EXPECT_EQ(writeToDataCube(plot.get(), *tree.body), 0);
  // The radius of 0.5 is less than the distance of 1 to the next voxel, so each voxel is set only
  // if its own compartment is painted.
  for (int x = 0; x < 3; ++x) EXPECT_EQ((*plot)(x, 0, 0), 1.0f) << x;
  Dendrite orphan;
  EXPECT_EQ(writeToDataCube(plot.get(), orphan), 1);
}
