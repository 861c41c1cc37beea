/*
 * Shapes a cube from field arrays, moves the values in and back out, and checks the grid, the
 * copied counts, the refusals and the printed text. The arrays live in a Field, and the two
 * transfers take no arguments but work on what the last shaping set. A test therefore shapes
 * first, transfers into the cube next and back last.
 */
#include "extras/dx_data_cube.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Field {
  std::vector<int> counts;
  std::vector<float> origin;
  std::vector<float> deltas;
  std::vector<double> input;
  std::vector<double> output;
};

// The later transfers still read f.input and write f.output through the pointers given here, so f
// must outlive them and its vectors must not be resized in between. What the shaping prints is
// discarded; a test that needs the message calls SetCubeToDX itself.
int Shape(DXDataCube& cube, Field& f, int nInput) {
  testing::internal::CaptureStdout();
  const int code = cube.SetCubeToDX(static_cast<int>(f.input.size()),
                                    static_cast<int>(f.counts.size()), f.counts.data(),
                                    f.origin.data(), f.deltas.data(), nInput, f.input.data(),
                                    static_cast<int>(f.output.size()), f.output.data(), 0);
  testing::internal::GetCapturedStdout();
  return code;
}

Field Field3D() {
  Field f;
  f.counts = {2, 3, 4};
  f.origin = {1.7f, -0.2f, 3.0f};
  // Three rows of three: the diagonal sits at indices 0, 4 and 8 (0.5, 2.0, 1.25), and the other
  // entries differ from it, so a wrong index shows in the spacing.
  f.deltas = {0.5f, 0.1f, 0.2f, 0.3f, 2.0f, 0.4f, 0.6f, 0.7f, 1.25f};
  // Quarters up to 23.25 are exact in a float, so the way through the cube and back loses nothing
  // and the tests can compare with equality.
  for (int n = 0; n < 24; ++n) f.input.push_back(n + 0.25);
  f.output.assign(24, -1.0);
  return f;
}

}  // namespace

TEST(DXDataCube, ThreeDimensionalFieldKeepsItsValueOrder) {
  DXDataCube cube;
  Field f = Field3D();
  ASSERT_EQ(Shape(cube, f, 24), 0);
  EXPECT_EQ(cube.size[1], 2);
  EXPECT_EQ(cube.size[2], 3);
  EXPECT_EQ(cube.size[3], 4);
  // The origin truncated toward zero, the spacing from the diagonal only.
  EXPECT_EQ(cube.start[1], 1);
  EXPECT_EQ(cube.start[2], 0);
  EXPECT_EQ(cube.start[3], 3);
  EXPECT_EQ(cube.spaceing[1], 0.5);
  EXPECT_EQ(cube.spaceing[2], 2.0);
  EXPECT_EQ(cube.spaceing[3], 1.25);

  testing::internal::CaptureStdout();
  EXPECT_EQ(cube.transferDXtoCube(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writing 3D Data from DX to Cube\nSize: 2x3x4\n");
  EXPECT_EQ(cube(0, 1, 1), 5.25f);  // k 1, j 1, i 0
  // The last axis runs fastest: cell (1, 2, 3) takes input 3 + 4 * (2 + 3 * 1) = 23, the final
  // one, 23.25.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(cube(i, j, k), k + 4 * (j + 3 * i) + 0.25f);

  testing::internal::CaptureStdout();
  EXPECT_EQ(cube.transferCubetoDX(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writing 3D Data from Cube to DX\nSize: 2x3x4\n");
  EXPECT_EQ(f.output, f.input);
}

// Shaped as one slice, the cube holds the values a 2-D transfer copies, and
// never more than it holds are copied.
TEST(DXDataCube, TwoDimensionalFieldIsOneSlice) {
  struct Case {
    const char* name;
    int nInput;
    int copied;
  };
  // A 3 x 4 grid has 12 cells. The copied count is nInput held between 0 and 12, so 20 gives 12
  // and -3 gives 0.
  const Case kCases[] = {{"as many as the grid", 12, 12},
                         {"fewer", 5, 5},
                         {"more than the grid", 20, 12},
                         {"none", -3, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DXDataCube cube;
    {
      // A cube shaped before is shaped again.
      Field before = Field3D();
      // before ends with this block, so the cube has to be shaped from f before any transfer runs.
      ASSERT_EQ(Shape(cube, before, 24), 0);
    }
    Field f;
    f.counts = {3, 4};
    f.origin = {-2.5f, 0.9f};
    f.deltas = {1.5f, 9.0f, 9.0f, 0.75f};
    for (int n = 0; n < 20; ++n) f.input.push_back(n * 2.0);
    f.output.assign(20, -1.0);
    ASSERT_EQ(Shape(cube, f, c.nInput), 0);
    EXPECT_EQ(cube.size[1], 3);
    EXPECT_EQ(cube.size[2], 4);
    EXPECT_EQ(cube.size[3], 1);
    EXPECT_EQ(cube.start[1], -2);
    EXPECT_EQ(cube.start[2], 0);
    EXPECT_EQ(cube.spaceing[1], 1.5);
    EXPECT_EQ(cube.spaceing[2], 0.75);
    ASSERT_EQ(cube.NrOfElements(), 12);
    testing::internal::CaptureStdout();
    cube.transferDXtoCube();
    cube.transferCubetoDX();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With 5 inputs, cell 4 holds 8 and cells 5 to 11 must be 0, not values left from the first
    // shaping.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cube.data[i], i < c.copied ? i * 2.0f : 0.0f) << i;
    // The way back stops at the same count: output 5 onwards keeps its -1, though the cube has 12
    // cells.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(f.output[i], i < c.copied ? i * 2.0 : -1.0) << i;
  }
}

TEST(DXDataCube, FieldsThatCannotBeShapedAreRefused) {
  struct Case {
    const char* name;
    std::vector<int> counts;
    int code;
    const char* message;
  };
  // In the last case each count fits an int, but their product, 10^10, is past 2147483647.
  const Case kCases[] = {
      {"one axis", {6}, 1, "2 or 3 axes"},
      {"four axes", {2, 2, 2, 2}, 1, "2 or 3 axes"},
      {"negative count", {2, -3, 4}, 1003, "No Memory left! Quit!"},
      {"beyond an int", {100000, 100000, 1}, 1003, "No Memory left! Quit!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DXDataCube cube;
    Field f;
    f.counts = c.counts;
    f.origin.assign(c.counts.size(), 0.0f);
    f.deltas.assign(c.counts.size() * c.counts.size(), 1.0f);
    f.input.assign(8, 3.0);
    f.output.assign(8, -1.0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cube.SetCubeToDX(8, static_cast<int>(c.counts.size()), f.counts.data(),
                               f.origin.data(), f.deltas.data(), 8, f.input.data(), 8,
                               f.output.data(), 0),
              c.code);
    cube.transferDXtoCube();
    cube.transferCubetoDX();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(cube.data, nullptr);
    EXPECT_EQ(f.output, std::vector<double>(8, -1.0));
  }
}

TEST(DXDataCube, PrintsTheCubeAndTheField) {
  DXDataCube cube;
  Field f = Field3D();
  ASSERT_EQ(Shape(cube, f, 24), 0);
  std::ostringstream base;
  base << static_cast<DataCube&>(cube);
  std::ostringstream os;
  os << static_cast<const DXDataCube&>(cube);
  // The rows join length and delta: 20.5 is length 2 followed by delta 0.5. The deltas are the
  // first three stored values, 0.5, 0.1 and 0.2, not the diagonal.
  EXPECT_EQ(os.str(), "DXDatacube\n" + base.str() + "\n" +
                          "Dimension:3  #Positions:24  \n"
                          "i   origin   length  delta  \n"
                          "0 1.7 20.5\n"
                          "1 -0.2 30.1\n"
                          "2 3 40.2\n"
                          "Total Nr. of input:24 TotalNr of outpu:24\n");
  // The listing every cube prints, the deltas as stored (row by row).
  EXPECT_EQ(base.str().substr(0, 22), "DataCube Volume:Volume");
}
