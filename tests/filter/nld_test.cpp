/*
 * Runs the NLD filter on small synthetic cubes and checks its return code, its printed output and
 * the image it leaves behind. Most tests build a cube with MakeNeuron, take options from
 * SmallWindows, and go through Execute, which filters the cube in place with a fresh NLD and
 * captures the output. A copy of the voxels made before the run shows whether the image changed.
 * The checks cover option handling, refused inputs, conservation of the image sum, a failing
 * solve, and independence of one time step from the storage of the step before.
 */
#include "filter/nld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/new_cube.h"

namespace {

// A ball, a tube along x and a faint texture.
void MakeNeuron(DataCube& c, int nx, int ny, int nz) {
  // A fatal assertion returns from this helper alone, not from the calling test, and needs the
  // helper to return void.
  ASSERT_EQ(SizeCube(c, nx, ny, nz), 0);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // The ball has radius nx / 5 around the cube's middle, the tube radius 2 around y = ny /
        // 3, z = nz / 3. Where they overlap their values add up, and the texture contributes 0 to
        // 0.15.
        const double bx = x - nx / 2.0, by = y - ny / 2.0, bz = z - nz / 2.0;
        const double ty = y - ny / 3.0, tz = z - nz / 3.0;
        float v = 0.05f * static_cast<float>((7 * x + 3 * y + 5 * z) % 4);
        if (bx * bx + by * by + bz * bz < nx * nx / 25.0) v += 1.0f;
        if (ty * ty + tz * tz < 4.0) v += 0.8f;
        c(x, y, z) = v;
      }
}

// The sum over the control volumes: half, quarter and eighth volumes on
// faces, edges and corners.
double VolumeSum(const DataCube& c) {
  const int nx = c.size[1], ny = c.size[2], nz = c.size[3];
  double s = 0.0;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // The halvings multiply, so a corner weighs 0.125. A cube of ones with 13 nodes a side
        // sums to 12 * 12 * 12 = 1728, its volume in grid cells.
        double w = 1.0;
        if (x == 0 || x == nx - 1) w *= 0.5;
        if (y == 0 || y == ny - 1) w *= 0.5;
        if (z == 0 || z == nz - 1) w *= 0.5;
        s += w * c(x, y, z);
      }
  return s;
}

FilterOptions SmallWindows(int steps, int levels) {
  FilterOptions o;
  o.time_steps = steps;
  o.multigrid_levels = levels;
  o.integration_size_x = o.integration_size_y = o.integration_size_z = 4;
  return o;
}

struct Result {
  int code;
  std::string out;
};

Result Execute(DataCube& c, const FilterOptions& o) {
  // The filter works on the caller's cube through this pointer, so c holds the result afterwards.
  NLD nld(&c);
  nld.SetFilterOptions(o);
  testing::internal::CaptureStdout();
  Result r;
  r.code = nld.execute();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

bool SameBits(const DataCube& a, const std::vector<float>& b) {
  // Comparing bytes lets a NaN match itself, which == would not. The cube must hold at least
  // b.size() values.
  return std::memcmp(a.data, b.data(), b.size() * sizeof(float)) == 0;
}

TEST(NLD, NoTimeStepPrintsTheOptionsAndLeavesTheCube) {
  DataCube c;
  MakeNeuron(c, 5, 6, 7);
  const std::vector<float> before(c.data, c.data + c.NrOfElements());
  NLD nld(&c);
  nld.SetNumberOfTimeSteps(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(nld.execute(), 0);
  // Apart from time_steps these are the values a new NLD starts with, so changing a default or the
  // print format breaks this test. The windows of 10 exceed the 5 x 6 x 7 cube, yet with no step
  // to run the call succeeds.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Filter options:\n"
            "tau = 2\n"
            "time_steps = 0\n"
            "precision = 0.01\n"
            "multigrid levels = 1\n"
            "fixed_coeffs = 1\n"
            "anicoeff1 = 1\n"
            "anicoeff2 = 1\n"
            "anicoeff3 = 0\n"
            "dependence_type = 0\n"
            "lambda = 1\n"
            "integration_size_x = 10\n"
            "integration_size_y = 10\n"
            "integration_size_z = 10\n"
            "geometry_type = 0\n"
            "ip_flag = 0\n"
            "quit nld now\n");
  EXPECT_TRUE(SameBits(c, before));
}

TEST(NLD, SetFilterOptionsCopiesEveryFieldButTheThreshold) {
  DataCube c;
  FilterOptions o;
  o.tau = 3.5f;
  o.time_steps = 7;
  o.precision = 0.5f;
  o.multigrid_levels = 4;
  o.fixed_coeffs = 0;
  o.anicoeff1 = 0.1f;
  o.anicoeff2 = 0.2f;
  o.anicoeff3 = 0.3f;
  o.dependence_type = 2;
  o.lambda = 0.7f;
  o.geometry_type = GEOMETRY_BALL;
  o.integration_size_x = 3;
  o.integration_size_y = 5;
  o.integration_size_z = 6;
  o.ip_flag = 1;
  NLD nld(&c);
  // Set before the options are copied, so that a copy or reset of the threshold would overwrite it
  // and show up below.
  nld.threshold = 0.25;
  nld.SetFilterOptions(o);
  EXPECT_EQ(nld.tau, 3.5f);
  EXPECT_EQ(nld.time_steps, 7);
  EXPECT_EQ(nld.precision, 0.5f);
  EXPECT_EQ(nld.multigrid_levels, 4);
  EXPECT_EQ(nld.fixed_coeffs, 0);
  EXPECT_EQ(nld.anicoeff1, 0.1f);
  EXPECT_EQ(nld.anicoeff2, 0.2f);
  EXPECT_EQ(nld.anicoeff3, 0.3f);
  EXPECT_EQ(nld.dependence_type, 2);
  EXPECT_EQ(nld.lambda, 0.7f);
  EXPECT_EQ(nld.geometry_type, GEOMETRY_BALL);
  EXPECT_EQ(nld.integration_size_x, 3);
  EXPECT_EQ(nld.integration_size_y, 5);
  EXPECT_EQ(nld.integration_size_z, 6);
  EXPECT_EQ(nld.ip_flag, 1);
  EXPECT_EQ(nld.threshold, 0.25);
}

TEST(NLD, PowerOfTwo) {
  NLD nld(nullptr);
  // Zero counts as a power of two here and one does not; both answers are pinned.
  const int kYes[] = {0, 2, 4, 8, 16, 1024};
  const int kNo[] = {1, 3, 6, 12, 17, 100};
  for (int n : kYes) EXPECT_EQ(nld.pow_of_two(n), 1) << n;
  for (int n : kNo) EXPECT_EQ(nld.pow_of_two(n), 0) << n;
}

TEST(NLD, SizesLevelsAndWindowsItRefuses) {
  struct Case {
    const char* name;
    int nx, ny, nz;
    int levels;
    int window;
    int code;
    bool solved;  // reached the solver
  };
  // 17 nodes span 16 intervals, which halve evenly, while 18 span 17, which do not. With one level
  // the sizes 6, 11 and 7 are all accepted.
  const Case kCases[] = {
      {"17 cubed, 3 levels", 17, 17, 17, 3, 4, 0, true},
      // Face points on the element faces leave fine nodes without coarse
      // couplings: the hierarchy cannot be built.
      {"no interpolation on 3 levels", 17, 17, 17, 3, 4, NLD_STEP_FAILED, false},
      {"18x17x17, 3 levels", 18, 17, 17, 3, 4, 12001, false},
      {"any size on 1 level", 6, 11, 7, 1, 4, 0, true},
      {"window larger than the cube", 6, 6, 6, 1, 10, 8003, false},
      {"no level", 9, 9, 9, 0, 4, NLD_STEP_FAILED, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataCube cube;
    MakeNeuron(cube, c.nx, c.ny, c.nz);
    const std::vector<float> before(cube.data, cube.data + cube.NrOfElements());
    FilterOptions o = SmallWindows(1, c.levels);
    o.integration_size_x = o.integration_size_y = o.integration_size_z = c.window;
    // The case is picked by its name and alone keeps the default ip_flag. Renaming it in the table
    // without changing this string would switch it to 0 and lose the expected failure.
    if (std::string(c.name) != "no interpolation on 3 levels") o.ip_flag = 0;
    const Result r = Execute(cube, o);
    EXPECT_EQ(r.code, c.code);
    // Searching backwards from position 0 tests for a prefix: the options are printed first, even
    // when the run is then refused.
    EXPECT_EQ(r.out.rfind("Filter options:\n", 0), 0u);
    EXPECT_EQ(r.out.find("solve by multigrid method...") != std::string::npos, c.solved) << r.out;
    EXPECT_EQ(r.out.find("quit nld now") != std::string::npos, c.code == 0);
    if (c.code != 0) {
      EXPECT_TRUE(SameBits(cube, before));
    }
  }
}

TEST(NLD, ConservesTheImageAndKeepsAConstantCube) {
  struct Case {
    const char* name;
    int n;
    int levels;
  };
  const Case kCases[] = {{"one level", 13, 1}, {"three levels", 17, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterOptions o = SmallWindows(2, c.levels);
    // The solver's error must stay well below the tolerance of 1e-4 on the sum, which the looser
    // default precision might not ensure.
    o.precision = 1e-6f;
    o.ip_flag = 0;
    DataCube cube;
    MakeNeuron(cube, c.n, c.n, c.n);
    const std::vector<float> before(cube.data, cube.data + cube.NrOfElements());
    const double sum = VolumeSum(cube);
    const Result r = Execute(cube, o);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NEAR(VolumeSum(cube), sum, 1e-4 * sum);
    EXPECT_FALSE(SameBits(cube, before));  // it did smooth

    DataCube flat;
    MakeNeuron(flat, c.n, c.n, c.n);
    // MakeNeuron serves just to size this cube; its pattern is overwritten. With no differences
    // between voxels, smoothing has nothing to move.
    flat.SetAll(0.625f);
    ASSERT_EQ(Execute(flat, o).code, 0);
    for (int i = 0; i < flat.NrOfElements(); ++i) ASSERT_NEAR(flat.data[i], 0.625f, 1e-5f) << i;
  }
}

TEST(NLD, FailedSolveKeepsTheImageOfTheStep) {
  DataCube cube;
  MakeNeuron(cube, 9, 9, 9);
  // A single NaN makes the first of the two steps fail. The run must stop there, without
  // announcing step 2, and leave the voxels as they were, NaN included.
  cube(4, 4, 4) = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> before(cube.data, cube.data + cube.NrOfElements());
  const Result r = Execute(cube, SmallWindows(2, 1));
  EXPECT_EQ(r.code, NLD_STEP_FAILED);
  EXPECT_NE(r.out.find("NLD: The solver failed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Time step 2 :"), std::string::npos);
  EXPECT_TRUE(SameBits(cube, before));
}

}  // namespace

namespace {

// The steps hand their matrix storage on; every step must still see the
// matrix a fresh one would give: n steps in one run end on the same bits
// as n runs of one step.
TEST(NLD, StepsInOneRunEqualSingleStepRuns) {
  struct Case {
    const char* name;
    int nx, ny, nz;
    int levels;
    BOOL fixed;
    int ip_flag;
  };
  // The cases pair fixed and derived coefficients with one level and several. For four levels, 32
  // and 16 intervals can be halved three times, to 4 and 2.
  const Case kCases[] = {{"one level, fixed", 12, 11, 10, 1, 1, 1},
                         {"one level, derived", 12, 11, 10, 1, 0, 0},
                         {"four levels, derived", 33, 17, 17, 4, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterOptions o = SmallWindows(3, c.levels);
    o.fixed_coeffs = c.fixed;
    o.ip_flag = c.ip_flag;
    o.dependence_type = 2;
    o.lambda = 0.3f;
    DataCube together, apart;
    MakeNeuron(together, c.nx, c.ny, c.nz);
    MakeNeuron(apart, c.nx, c.ny, c.nz);
    ASSERT_EQ(Execute(together, o).code, 0);
    o.time_steps = 1;
    // Each call creates a new NLD, so nothing but the voxels passes from one step to the next.
    // Equal bits therefore mean the three-step run carried over no stale matrix entries that
    // affect the image.
    for (int step = 0; step < 3; ++step) ASSERT_EQ(Execute(apart, o).code, 0);
    const std::vector<float> want(apart.data, apart.data + apart.NrOfElements());
    EXPECT_TRUE(SameBits(together, want));
  }
}

}  // namespace
