/*
 * Checks block-wise filtering, where a cube is cut into compartments and each block is filtered
 * with a margin around it, against references that must match voxel for voxel. Neuron makes the
 * input, Quick keeps the filter small and Voxels takes a flat copy for comparison. filter()
 * changes the cube in place, so a comparison needs a second cube or a copy of the input taken
 * before the run. The filter reports on stdout, and the tests capture that text either to keep it
 * quiet or to see which blocks were started.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/filter_options.h"
#include "filter/nld.h"
#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"
#include "tree/compartment_list.h"
#include "tree/multi_compartment_list.h"

namespace {

// A ball and a tube along x with a faint texture.
std::unique_ptr<DataCube> Neuron(int nx, int ny, int nz) {
  auto cube = treetest::MakeCube(nx, ny, nz);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const double bx = x - nx / 2.0, by = y - ny / 2.0, bz = z - nz / 2.0;
        const double ty = y - ny / 3.0, tz = z - nz / 3.0;
        // The remainder is 0 to 3, so the texture adds 0 to 0.15: voxel (1, 0, 0) has 7 % 4 = 3
        // and gets 0.15. Ball and tube are added on top and sum up where they overlap.
        float v = 0.05f * static_cast<float>((7 * x + 3 * y + 5 * z) % 4);
        if (bx * bx + by * by + bz * bz < nz * nz / 9.0) v += 1.0f;
        if (ty * ty + tz * tz < 3.0) v += 0.8f;
        (*cube)(x, y, z) = v;
      }
  return cube;
}

FilterOptions Quick() {
  FilterOptions o;
  o.time_steps = 1;
  o.integration_size_x = o.integration_size_y = o.integration_size_z = 4;
  return o;
}

std::vector<float> Voxels(const DataCube& c) {
  return std::vector<float>(c.data, c.data + c.NrOfElements());
}

// Record is a plain function without state of its own, so its values land here. The vector
// outlives a single list and has to be cleared before a run whose percentages are compared.
std::vector<int> progress;
int Record(int percent) {
  progress.push_back(percent);
  return 0;
}

Compartment* Box(DataCube* cube, int x, int y, int z, int sx, int sy, int sz) {
  return new Compartment(cube, 1, Vec(x, y, z), Vec(sx, sy, sz), nullptr, -1);
}

// A block is filtered with 6 extra voxels on each side, zeros where the cube ends. For 10 x 9 x 8
// voxels that gives 22 x 21 x 20 with the start at -6, the numbers expected in the output below.
TEST(BlockFilter, OneBlockIsTheFilterOnTheCubeWithAZeroMargin) {
  auto cube = Neuron(10, 9, 8);
  // The reference: the cube inside 6 voxels of zeros, filtered as one.
  auto padded = treetest::MakeCube(22, 21, 20);
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 10; ++x) (*padded)(x + 6, y + 6, z + 6) = (*cube)(x, y, z);
  FilterOptions o = Quick();
  testing::internal::CaptureStdout();
  NLD reference(padded.get());
  reference.SetFilterOptions(o);
  ASSERT_EQ(reference.execute(), 0);
  testing::internal::GetCapturedStdout();

  MultiCompartmentList list(cube.get());
  testing::internal::CaptureStdout();
  ASSERT_EQ(list.filter(o), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // With position 0 rfind can match only at the very start, so this is a prefix test.
  EXPECT_EQ(out.rfind("Process with Cube: 1of 1\nStart Vector:\n1:-6\n2:-6\n3:-6\n"
                      "Size Vector:\n1:22\n2:21\n3:20\nStart to filter...Filter options:\n",
                      0),
            0u)
      << out.substr(0, 300);
  EXPECT_NE(out.find("quit nld now\ndone.\n"), std::string::npos);
  // The comparison is exact: the block has to go through the same arithmetic as the padded cube,
  // not merely come close.
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ((*cube)(x, y, z), (*padded)(x + 6, y + 6, z + 6)) << x << " " << y << " " << z;
}

TEST(BlockFilter, ResultDoesNotDependOnTheBlockOrder) {
  auto forward = Neuron(16, 14, 12);
  auto backward = Neuron(16, 14, 12);
  const std::vector<float> input = Voxels(*forward);
  FilterOptions o = Quick();
  MultiCompartmentList a(forward.get());
  MultiCompartmentList b(backward.get());
  testing::internal::CaptureStdout();
  // The codes are kept and checked after the capture ends, because a failed ASSERT returns at once
  // and would leave stdout captured.
  const int splitA = a.createNextLevel();
  const int splitB = b.createNextLevel();
  // Now b meets the blocks in the opposite order. A block whose margin took voxels already
  // filtered by a neighbour would give other values here than in a.
  b.Finest()->compartments.reverse();
  const int filteredA = a.filter(o);
  const int filteredB = b.filter(o);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(splitA, 0);
  ASSERT_EQ(splitB, 0);
  ASSERT_EQ(a.Finest()->nrOfCompartments, 8);
  ASSERT_EQ(filteredA, 0);
  ASSERT_EQ(filteredB, 0);
  EXPECT_EQ(Voxels(*forward), Voxels(*backward));
  // Two untouched cubes would be equal as well, so the filter must also have changed something.
  EXPECT_NE(Voxels(*forward), input);
}

// Where the cube lies in its stack does not move the blocks within it.
TEST(BlockFilter, CubeStartDoesNotMoveTheBlocks) {
  auto atZero = Neuron(16, 14, 12);
  auto shifted = Neuron(16, 14, 12);
  shifted->start[1] = 3;
  shifted->start[3] = 2;
  FilterOptions o = Quick();
  MultiCompartmentList a(atZero.get());
  MultiCompartmentList b(shifted.get());
  testing::internal::CaptureStdout();
  ASSERT_EQ(a.createNextLevel(), 0);
  ASSERT_EQ(b.createNextLevel(), 0);
  ASSERT_EQ(a.filter(o), 0);
  ASSERT_EQ(b.filter(o), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Voxels(*atZero), Voxels(*shifted));
}

// A line of voxels is cut along its length only: four blocks of 50 for 200
// voxels, the same as a list of those four blocks, with no block of margin
// alone.
TEST(BlockFilter, LineOfVoxelsIsFilteredInBlocksAlongItsLength) {
  auto line = Neuron(1, 1, 200);
  auto byHand = Neuron(1, 1, 200);
  const std::vector<float> input = Voxels(*line);
  FilterOptions o = Quick();
  MultiCompartmentList split(line.get());
  CompartmentList list(byHand.get(), 1);
  for (int z = 0; z < 200; z += 50) list.addElementEnd(Box(byHand.get(), 0, 0, z, 1, 1, 50));
  testing::internal::CaptureStdout();
  // The smart split returns the new block length here, not the 0 that createNextLevel gives on
  // success: 200 is halved to 100, then to 50.
  EXPECT_EQ(split.createNextLevelSmart(), 100);
  EXPECT_EQ(split.createNextLevelSmart(), 50);
  ASSERT_EQ(split.filter(o), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  ASSERT_EQ(list.filter(o), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Process with Cube: 4of 4\n"), std::string::npos) << out.substr(0, 200);
  EXPECT_EQ(out.find("Process with Cube: 5of"), std::string::npos);
  EXPECT_NE(Voxels(*line), input);
  EXPECT_EQ(Voxels(*line), Voxels(*byHand));
}

// Blocks 1 and 2 have already been filtered when the third one fails, yet the cube must keep its
// input. Results therefore may not reach the cube before the last block has succeeded.
TEST(BlockFilter, FailingBlockLeavesTheCubeUnchanged) {
  struct Case {
    const char* name;
    int thinWidth;  // width of the third block
    int code;
    // With five blocks each one counts 20 percent, and the failing third block still reports its
    // 60.
    std::vector<int> percents;
    int blocks;  // blocks started
  };
  const Case kCases[] = {
      {"all blocks filtered", 2, 0, {20, 40, 60, 80, 100}, 5},
      {"window too large on the third block", 1, 8003, {20, 40, 60}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int nx = 8 + c.thinWidth;
    auto cube = Neuron(nx, 4, 4);
    const std::vector<float> input = Voxels(*cube);
    CompartmentList list(cube.get(), 1, &Record);
    const int widths[] = {2, 2, c.thinWidth, 2, 2};
    // Starts are the running sum of the widths, so the blocks join without gap or overlap: 0, 2,
    // 4, 5, 7 for the thin case with nx = 9.
    int x = 0;
    for (int w : widths) {
      list.addElementEnd(Box(cube.get(), x, 0, 0, w, 4, 4));
      x += w;
    }
    FilterOptions o = Quick();
    // Blocks 14 voxels wide take the window of 14, the 13 wide one does not.
    o.integration_size_x = o.integration_size_y = o.integration_size_z = 14;
    progress.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.filter(o), c.code);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(progress, c.percents);
    for (int k = 1; k <= 5; ++k) {
      const std::string line = "Process with Cube: " + std::to_string(k) + "of 5\n";
      EXPECT_EQ(out.find(line) != std::string::npos, k <= c.blocks) << line;
    }
    if (c.code != 0) {
      EXPECT_NE(out.find("nld-test"), std::string::npos);
      EXPECT_EQ(Voxels(*cube), input);
    } else {
      EXPECT_EQ(out.find("nld-test"), std::string::npos);
      EXPECT_NE(Voxels(*cube), input);
    }
  }
}

}  // namespace
