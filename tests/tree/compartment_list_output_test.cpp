/*
 * Compares what a compartment list writes, as OpenDX and QUIRVA files, PPM pictures, painted cubes
 * and printed text, with the expected output, mostly byte for byte. Most tests build a small list,
 * call a writer on a temporary path and read the file back with Slurp, or with Lines where single
 * lines matter. The file writers return 0 on success and 1 on failure, and a failure must leave an
 * earlier file as it was. Both list formats store 8 corners and 6 faces per compartment, so the
 * counts and indices in the tests follow from those two numbers.
 */
#include "tree/compartment_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vectors.h"
#include "tests/tree/finest_level.h"

using treetest::At;
using treetest::BuildFinestLevel;
using treetest::MakeCube;

namespace {

// Binary mode keeps the bytes as they are, which the PPM comparisons need. A file that cannot be
// opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blank lines stay as empty strings, so indices match the file. A newline at the end of the text
// adds no extra entry, which lets back() be the last written line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

constexpr auto& V = Vec;

}  // namespace

// Corners are voxel positions times the spacing, from start to start + size. With z spacing 2 and
// start 4 the z values are 4 * 2 = 8 and 5 * 2 = 10. Six faces of four corner indices give the 24
// edge items, and a loop starts at every fourth of them: 0, 4, 8 up to 20.
TEST(CompartmentOutput, OpenDXFileOfOneCompartment) {
  auto cube = MakeCube(6, 6, 6, 1, 1, 2);
  CompartmentList list(cube.get(), 3);
  list.addElementFront(new Compartment(cube.get(), 3, V(2, 3, 4), V(1, 1, 1), nullptr, -1));
  const std::string path = TempPath("one.dx");
  // writeDX wants a writable char pointer. The temporary copy supplies one and lives until the end
  // of the full expression, so the pointer is valid during the call.
  ASSERT_EQ(list.writeDX(&std::string(path)[0]), 0);
  const std::string text = Slurp(path);
  const std::string head =
      "object \"position list\" class array type float rank 1 shape 3 items 8 \ndata follows\n"
      "2.000000\t3.000000\t8.000000\n3.000000\t3.000000\t8.000000\n"
      "3.000000\t4.000000\t8.000000\n2.000000\t4.000000\t8.000000\n"
      "2.000000\t3.000000\t10.000000\n3.000000\t3.000000\t10.000000\n"
      "3.000000\t4.000000\t10.000000\n2.000000\t4.000000\t10.000000\n"
      "\n"
      "object \"edge list\" class array type int rank 0 items 24 data follows\n"
      "0\t1\t2\t3\n0\t4\t5\t1\n5\t6\t2\t1\n7\t6\t2\t3\n4\t5\t6\t7\n0\t4\t7\t3\n"
      "attribute \"ref\" string \"positions\" \n\n"
      "object \"loop list\" class array type int rank 0 items 6 data follows\n"
      "0 \n4 \n8 \n12 \n16 \n20 \n\n\n"
      "attribute \"ref\" string \"edges\"object \"face list\" class array type int rank 0 items 6 "
      "data follows\n0 \n1 \n2 \n3 \n4 \n5 \n"
      "attribute \"ref\" string \"loops\" \n\n"
      "object \"color list\" class array type float rank 1 shape 3 items 6 data follows\n"
      "0.6  0.3  0.6\n0.8  0.8  0.1\n0.9  0.4  0.9\n0.4  0.8  0.7\n0.8  0.8  0.8\n0.1  0.8  0.8\n"
      "attribute \"dep\" string \"faces\" \n\n"
      " object \"normal list\" class array type float rank 1 shape 3 items 6 \ndata follows\n"
      "0.0   0.0 -1.0\n0.0  -1.0  0.0\n1.0   0.0  0.0\n0.0   1.0  0.0\n0.0   0.0  1.0\n"
      "-1.0   0.0  0.0\n"
      "attribute \"dep\" string \"faces\"\n\n"
      "object \"cubus\" class field\ncomponent \"positions\"    \"position list\"\n component "
      "\"edges\"        \"edge list\"\n component \"loops\"   \"loop list\" \n component \"faces\"  "
      "\"face list\"\n component \"colors\"       \"color list\" \n component \"normals\"      "
      "\"normal list\"\nend\n";
  EXPECT_EQ(text, head);
}

TEST(CompartmentOutput, ColoursFollowTheFirstMatchingFlag) {
  struct Case {
    int flags;
    const char* colour;
  };
  // Each case sets two flags and expects the colour of the one that ranks higher: NOTCONNECTED,
  // CELLBODY, BODY, JUNCTION, ENDPOINT, BOUNDARYCOMP. LOCKED does not hide the colour of
  // BOUNDARYCOMP.
  const Case kCases[] = {
      {BODY | ENDPOINT, "1.0  0.0  0.0"},        {NOTCONNECTED | CELLBODY, "0.0  0.0  0.0"},
      {CELLBODY | BODY, "0.0  1.0  1.0"},        {JUNCTION | ENDPOINT, "1.0  1.0  0.0"},
      {ENDPOINT | BOUNDARYCOMP, "0.0  1.0  0.0"}, {BOUNDARYCOMP | LOCKED, "0.0  0.0  1.0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flags);
    auto cube = MakeCube(2, 2, 2);
    CompartmentList list(cube.get(), 1);
    Compartment* one = new Compartment(cube.get(), 1, V(0, 0, 0), V(1, 1, 1), nullptr, -1);
    one->flags = c.flags;
    list.addElementFront(one);
    const std::string path = TempPath("colour.dx");
    ASSERT_EQ(list.writeDX(&std::string(path)[0]), 0);
    const auto lines = Lines(Slurp(path));
    auto at = std::find(lines.begin(), lines.end(),
                        "object \"color list\" class array type float rank 1 shape 3 items 6 data "
                        "follows");
    ASSERT_NE(at, lines.end());
    // A flag colours the whole compartment, so the six lines after the header, one per face, are
    // the same.
    for (int face = 1; face <= 6; ++face) EXPECT_EQ(*(at + face), c.colour);
  }
}

TEST(CompartmentOutput, EmptyListAndUnwritablePath) {
  auto cube = MakeCube(2, 2, 2);
  CompartmentList list(cube.get(), 1);
  const std::string path = TempPath("empty.dx");
  ASSERT_EQ(list.writeDX(&std::string(path)[0]), 0);
  const std::string text = Slurp(path);
  EXPECT_EQ(text.rfind("object \"position list\" class array type float rank 1 shape 3 items 0 \n", 0), 0u);
  EXPECT_NE(text.find("object \"edge list\" class array type int rank 0 items 0 data follows\n"),
            std::string::npos);
  EXPECT_NE(text.find("object \"cubus\" class field\n"), std::string::npos);
  const std::string quirva = TempPath("empty.quirv");
  ASSERT_EQ(list.writeQuirvA(&std::string(quirva)[0]), 0);
  // Even without compartments the header describes the cube: MAX is start plus size, 0 + 2 for
  // each axis, while SIZE is 0 0.
  EXPECT_EQ(Slurp(quirva),
            "QUIRVADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE 0 0\nDATANUMBER 4\nZ\nNAME "
            "location\nLABEL x\nMIN 0.0\nMAX 2.0\nZ\nNAME location\nLABEL y\nMIN 0.0\nMAX 2.0\nZ\n"
            "NAME location\nLABEL z\nMIN 0.0\nMAX 2.0\nZ\nNAME location\nLABEL c\nMIN 0.0\nMAX "
            "4.0\nTEXT1 Compartmentlist\nTEXT2 \nDATA\nx\ty\tz\tc\nELEMENTS\nEND\n");
  std::string bad = TestDir() + "/no/such/dir/x.dx";
  EXPECT_EQ(list.writeDX(&bad[0]), 1);
  EXPECT_EQ(list.writeQuirvA(&bad[0]), 1);
  // A full disk is a failure too.
  std::string full = "/dev/full";
  // On Linux /dev/full can be opened but refuses written data with a no-space error.
  EXPECT_EQ(list.writeDX(&full[0]), 1);
  EXPECT_EQ(list.writeQuirvA(&full[0]), 1);
}

// A write cut short by the file size limit keeps the earlier file whole.
TEST(CompartmentOutput, FailedWriteKeepsTheEarlierFile) {
  auto small = MakeCube(2, 2, 2);
  CompartmentList empty(small.get(), 1);
  auto cube = MakeCube(12, 12, 12);
  cube->SetAll(1.0f);
  // Each voxel becomes a compartment, 12 * 12 * 12 = 1728 of them. Their 13824 corner lines alone
  // take hundreds of kilobytes, so the write is sure to pass the 4096 bytes allowed below.
  auto list = BuildFinestLevel(cube.get());
  const std::string dir = TestDir();
  for (const char* leaf : {"cells.dx", "cells.quirv"}) {
    SCOPED_TRACE(leaf);
    std::string path = dir + "/" + leaf;
    // Index 6 is the first letter after the dot: d in cells.dx, q in cells.quirv.
    const bool dx = leaf[6] == 'd';
    ASSERT_EQ(dx ? empty.writeDX(&path[0]) : empty.writeQuirvA(&path[0]), 0);
    const std::string before = Slurp(path);
    const std::vector<std::string> entries = DirectoryEntries(dir);
    {
      // The inner braces end the life of this guard before the files are read back and before the
      // next format is written.
      FileSizeLimit limit(4096);
      EXPECT_EQ(dx ? list->writeDX(&path[0]) : list->writeQuirvA(&path[0]), 1);
    }
    EXPECT_EQ(Slurp(path), before);
    // The directory must look the same too, so a failed write may leave no extra file behind.
    EXPECT_EQ(DirectoryEntries(dir), entries);
  }
}

// Corner positions print as "%f" prints them, also for spacings that are not
// whole numbers, tiny or huge ones and rounding ties; a list past one output
// block keeps its lines whole.
TEST(CompartmentOutput, OpenDXPositionsPrintAsPrintfDoes) {
  struct Spacing {
    double x, y, z;
  };
  // The spacing -0.25 turns a position of 0 into negative zero, which printf shows as -0.000000.
  // With 1e-7 the position 5 becomes 5e-7, about half way between two printable values.
  const Spacing spacings[] = {{0.3, 0.7, 1.1}, {1e-7, 2.5e-7, 0.0000005}, {1e20, 3.3e15, 1},
                              {0.1234565, 0.0000125, 2.0000005}, {-0.25, 1, 1}};
  for (const Spacing& s : spacings) {
    SCOPED_TRACE(s.x);
    auto cube = MakeCube(40, 40, 40, s.x, s.y, s.z);
    CompartmentList list(cube.get(), 1);
    // The remainders keep the boxes inside the cube of 40: x ends at 36 + 1 = 37, y at 38 + 2 = 40
    // at most and z at 30 + 1 = 31.
    for (int k = 0; k < 3000; ++k)
      list.addElementFront(new Compartment(cube.get(), 1, V(k % 37, (k / 37) % 39, k % 31),
                                           V(1, 1 + k % 2, 1), nullptr, -1));
    const std::string path = TempPath("spacing.dx");
    ASSERT_EQ(list.writeDX(&std::string(path)[0]), 0);
    const auto lines = Lines(Slurp(path));
    // There must be at least one line after the two header lines and the 24000 corners, because
    // the blank line behind them is read at the end.
    ASSERT_GT(lines.size(), 2u + 8 * 3000);
    size_t line = 2;  // after the two header lines
    for (const Compartment* c : list.compartments) {
      // Start and size are added as integers and multiplied once. Adding two products instead
      // could round differently and change the last printed digit.
      const double x0 = c->start[1] * s.x, x1 = (c->start[1] + c->size[1]) * s.x;
      const double y0 = c->start[2] * s.y, y1 = (c->start[2] + c->size[2]) * s.y;
      const double z0 = c->start[3] * s.z, z1 = (c->start[3] + c->size[3]) * s.z;
      const double corners[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                    {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
      for (const auto& p : corners) {
        char expected[1200];
        std::snprintf(expected, sizeof(expected), "%f\t%f\t%f", p[0], p[1], p[2]);
        ASSERT_EQ(lines[line], expected) << "line " << line;
        ++line;
      }
    }
    EXPECT_EQ(lines[line], "");
  }
}

// Both files of a list that spans many output blocks, with starts below 0,
// mixed flags and spacings whose products are negative zero, huge or tiny,
// equal what writing every line with printf gives.
TEST(CompartmentOutput, LargeListsWriteWhatLineByLinePrintfWrites) {
  // Formats one piece of expected text. A double printed with %f takes at most 317 characters, so
  // three of them with separators fit into the buffer; longer text would be cut off by snprintf.
  auto printed = [](const char* format, auto... values) {
    char line[1100];
    std::snprintf(line, sizeof(line), format, values...);
    return std::string(line);
  };
  static const int kFaces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {5, 6, 2, 1},
                                   {7, 6, 2, 3}, {4, 5, 6, 7}, {0, 4, 7, 3}};
  static const char* const kPlain[6] = {"0.6  0.3  0.6", "0.8  0.8  0.1", "0.9  0.4  0.9",
                                        "0.4  0.8  0.7", "0.8  0.8  0.8", "0.1  0.8  0.8"};
  struct Spacing {
    double x, y, z;
  };
  const Spacing spacings[] = {{-0.25, 1e-300, 1e300}, {0.1234565, -1e-7, 2.5e-7}};
  for (const Spacing& s : spacings) {
    SCOPED_TRACE(s.x);
    auto cube = MakeCube(9, 8, 7, s.x, s.y, s.z);
    cube->start[1] = -3;
    cube->start[2] = 5;
    cube->start[3] = 11;
    CompartmentList list(cube.get(), 1);
    unsigned seed = 99;
    auto next = [&seed](unsigned n) {
      // The fixed seed gives the same list on every run, and unsigned overflow simply wraps. The
      // shift drops the low bits, which repeat after few steps in such a generator.
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % n);
    };
    for (int k = 0; k < 4000; ++k) {
      // The order in which the arguments call next is up to the compiler. This does no harm, since
      // the expected text is built from the stored compartments and not from the sequence of
      // numbers. Sizes in x and y may be 0.
      Compartment* c = new Compartment(cube.get(), 1,
                                       V(next(200001) - 100000, next(41) - 20, next(3) - 1),
                                       V(next(40), next(3), 1 + next(2)), nullptr, -1);
      c->flags = next(0x400);
      list.addElementFront(c);
    }
    const int n = list.nrOfCompartments;
    std::string dx = printed(
        "object \"position list\" class array type float rank 1 shape 3 items %d \ndata follows\n",
        8 * n);
    // MIN and MAX are the cube's start and start + size, without spacing: x from -3 to -3 + 9 = 6,
    // y from 5 to 13, z from 11 to 18.
    std::string quirva = printed(
        "QUIRVADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE %d %d\nDATANUMBER 4\nZ\nNAME "
        "location\nLABEL x\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL y\nMIN %d.0\nMAX %d.0\nZ\n"
        "NAME location\nLABEL z\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL c\nMIN 0.0\nMAX "
        "%d.0\nTEXT1 Compartmentlist\nTEXT2 \n",
        8 * n, 6 * n, -3, 6, 5, 13, 11, 18, 4);
    quirva += "DATA\nx\ty\tz\tc\n";
    std::string colours;
    int k = 0;
    for (const Compartment* c : list.compartments) {
      // The QUIRVA column c numbers the compartments by their place in the list, from 1. As they
      // were added at the front, the newest one has number 1.
      ++k;
      const int lo[3] = {c->start[1], c->start[2], c->start[3]};
      const int hi[3] = {lo[0] + c->size[1], lo[1] + c->size[2], lo[2] + c->size[3]};
      const double sp[3] = {s.x, s.y, s.z};
      for (int corner = 0; corner < 8; ++corner) {
        // Corners run round the lower z face and then round the upper one: 0 is (low, low), 1
        // (high, low), 2 (high, high), 3 (low, high), and 4 to 7 repeat this. The face table
        // relies on that numbering.
        const int up[3] = {corner == 1 || corner == 2 || corner == 5 || corner == 6,
                           corner == 2 || corner == 3 || corner == 6 || corner == 7, corner >= 4};
        double p[3];
        int q[3];
        for (int a = 0; a < 3; ++a) {
          p[a] = (up[a] ? hi[a] : lo[a]) * sp[a];
          // OpenDX gets the outer edge times the spacing, QUIRVA the index of the last voxel.
          // Start 0 and size 2 give 0 and 2 * spacing in one file, 0 and 1 in the other. A size of
          // 0 puts the upper corner at lo - 1.
          q[a] = up[a] ? hi[a] - 1 : lo[a];
        }
        dx += printed("%f\t%f\t%f\n", p[0], p[1], p[2]);
        quirva += printed("%d.0\t%d.0\t%d.0\t%d.0\n", q[0], q[1], q[2], k);
      }
      const int f = c->flags;
      const char* colour = f & NOTCONNECTED ? "0.0  0.0  0.0"
                           : f & CELLBODY   ? "0.0  1.0  1.0"
                           : f & BODY       ? "1.0  0.0  0.0"
                           : f & JUNCTION   ? "1.0  1.0  0.0"
                           : f & ENDPOINT   ? "0.0  1.0  0.0"
                           : f & BOUNDARYCOMP ? "0.0  0.0  1.0"
                                              : nullptr;
      // Without a matching flag each face has its own plain colour; otherwise the same line is
      // written six times.
      for (int face = 0; face < 6; ++face) colours += std::string(colour ? colour : kPlain[face]) + "\n";
    }
    // Both formats use the same face lines, so the text is built once. Compartment e owns the
    // corners 8 * e to 8 * e + 7.
    std::string faces;
    for (int e = 0; e < n; ++e)
      for (const auto& face : kFaces)
        faces += printed("%d\t%d\t%d\t%d\n", 8 * e + face[0], 8 * e + face[1], 8 * e + face[2],
                         8 * e + face[3]);
    dx += "\n" + printed("object \"edge list\" class array type int rank 0 items %d data follows\n",
                         24 * n);
    dx += faces + "attribute \"ref\" string \"positions\" \n\n";
    dx += printed("object \"loop list\" class array type int rank 0 items %d data follows\n", 6 * n);
    for (int i = 0; i < 6 * n; ++i) dx += printed("%d \n", 4 * i);
    dx += "\n\n";
    dx += printed("attribute \"ref\" string \"edges\"object \"face list\" class array type int rank 0 "
                  "items %d data follows\n",
                  6 * n);
    for (int i = 0; i < 6 * n; ++i) dx += printed("%d \n", i);
    dx += "attribute \"ref\" string \"loops\" \n\n";
    dx += printed("object \"color list\" class array type float rank 1 shape 3 items %d data follows\n",
                  6 * n);
    dx += colours + "attribute \"dep\" string \"faces\" \n\n";
    dx += printed(" object \"normal list\" class array type float rank 1 shape 3 items %d \ndata follows\n",
                  6 * n);
    for (int e = 0; e < n; ++e)
      dx += "0.0   0.0 -1.0\n0.0  -1.0  0.0\n1.0   0.0  0.0\n0.0   1.0  0.0\n0.0   0.0  1.0\n"
            "-1.0   0.0  0.0\n";
    dx += "attribute \"dep\" string \"faces\"\n\n"
          "object \"cubus\" class field\ncomponent \"positions\"    \"position list\"\n component "
          "\"edges\"        \"edge list\"\n component \"loops\"   \"loop list\" \n component \"faces\"  "
          "\"face list\"\n component \"colors\"       \"color list\" \n component \"normals\"      "
          "\"normal list\"\nend\n";
    quirva += "ELEMENTS\n" + faces + "END\n";
    ASSERT_GT(dx.size(), 1000000u);  // many output blocks
    const std::string dxPath = TempPath("large.dx");
    const std::string quirvaPath = TempPath("large.quirv");
    ASSERT_EQ(list.writeDX(&std::string(dxPath)[0]), 0);
    ASSERT_EQ(list.writeQuirvA(&std::string(quirvaPath)[0]), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large texts.
    EXPECT_TRUE(Slurp(dxPath) == dx);
    EXPECT_TRUE(Slurp(quirvaPath) == quirva);
  }
}

TEST(CompartmentOutput, QuirvAPointsUseVoxelCorners) {
  auto cube = MakeCube(6, 6, 6, 1, 1, 2);
  CompartmentList list(cube.get(), 1);
  list.addElementFront(new Compartment(cube.get(), 1, V(0, 0, 0), V(2, 3, 1), nullptr, -1));
  // Added at the front, this box comes first in the file and has c = 1. It is one voxel, so its
  // eight corners coincide, and z stays 4 although the spacing is 2.
  list.addElementFront(new Compartment(cube.get(), 1, V(2, 3, 4), V(1, 1, 1), nullptr, -1));
  const std::string path = TempPath("two.quirv");
  ASSERT_EQ(list.writeQuirvA(&std::string(path)[0]), 0);
  const auto lines = Lines(Slurp(path));
  auto data = std::find(lines.begin(), lines.end(), "DATA");
  ASSERT_NE(data, lines.end());
  EXPECT_EQ(lines[3], "SIZE 16 12");
  EXPECT_EQ(*(data + 1), "x\ty\tz\tc");
  for (int k = 0; k < 8; ++k) EXPECT_EQ(*(data + 2 + k), "2.0\t3.0\t4.0\t1.0");
  EXPECT_EQ(*(data + 10), "0.0\t0.0\t0.0\t2.0");
  // Corner 2 is high in x and y, and a size of 2 x 3 voxels ends at the indices 1 and 2.
  EXPECT_EQ(*(data + 12), "1.0\t2.0\t0.0\t2.0");
  EXPECT_EQ(*(data + 18), "ELEMENTS");
  EXPECT_EQ(*(data + 19), "0\t1\t2\t3");
  // The six faces of the first box take the entries 19 to 24 after DATA. The second box starts
  // here, with its corner indices moved up by 8.
  EXPECT_EQ(*(data + 25), "8\t9\t10\t11");
  EXPECT_EQ(lines.back(), "END");
}

// The file OpenDX itself must read: imported by the real program.
TEST(CompartmentOutput, OpenDXImportsTheCubeFile) {
  if (access("/usr/bin/dx", X_OK) != 0) GTEST_SKIP() << "OpenDX is not installed";
  auto cube = MakeCube(4, 3, 2, 1, 1, 2);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t);
  At(t, *cube, 0, 0, 0)->flags |= BODY;
  At(t, *cube, 3, 2, 1)->flags |= ENDPOINT;
  const std::string dxFile = TempPath("cubes.dx");
  ASSERT_EQ(list->writeDX(&std::string(dxFile)[0]), 0);
  const std::string script = TempPath("import.net");
  {
    // The block closes the stream, so the script is completely on disk before dx reads it.
    std::ofstream net(script);
    net << "a = Import(\"" << dxFile << "\");\nPrint(a, \"rd\");\n";
  }
  const std::string report = TempPath("dx.out");
  // The 2>&1 puts error messages into the same report, which is searched below. If dx hangs,
  // timeout ends it with a nonzero code.
  const std::string command = "cd '" + TestDir() + "' && timeout 120 dx -processors 1 -memory 64 -script '" +
                              script + "' > '" + report + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = Slurp(report);
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // The cube of 4 x 3 x 2 voxels gives 24 compartments: 24 * 8 = 192 positions, 24 * 24 = 576
  // edges and 24 * 6 = 144 entries in the other arrays.
  for (const char* expected :
       {"name 'positions':\n Generic Array.  192 items, float, real, 3-vector",
        "name 'edges':\n Generic Array.  576 items, integer, real, scalar",
        "name 'loops':\n Generic Array.  144 items, integer, real, scalar",
        "name 'faces':\n Generic Array.  144 items, integer, real, scalar",
        "name 'colors':\n Generic Array.  144 items, float, real, 3-vector",
        "name 'normals':\n Generic Array.  144 items, float, real, 3-vector"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
}

TEST(CompartmentOutput, PaintingSlicesAndPrintouts) {
  auto cube = MakeCube(3, 1, 1);
  cube->SetAll(1.0f);
  std::vector<Compartment*> t;
  auto list = BuildFinestLevel(cube.get(), &t, 3);
  t[0]->flags = NOTCONNECTED | ENDPOINT;
  t[1]->flags = NOTCONNECTED;
  list->buttonCompList.push_back(t[2]);
  DataCube target(*cube);
  list->writeToDataCube(&target);
  EXPECT_FLOAT_EQ(target(0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(target(1, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(target(2, 0, 0), 0.9f);
  DataCube only(*cube);
  list->writeButtonCompListToDataCube(&only);
  // Voxel 0 carries ENDPOINT but is not in buttonCompList, so it stays 0: this writer goes by the
  // list, not by the flag.
  EXPECT_FLOAT_EQ(only(0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(only(2, 0, 0), 0.9f);
  // A target smaller than promised takes what fits and nothing beyond.
  auto small = MakeCube(2, 1, 1);
  list->writeToDataCube(small.get());
  EXPECT_FLOAT_EQ((*small)(1, 0, 0), 0.5f);

  std::string prefix = TestDir() + "/";
  (*cube)(0, 0, 0) = 0.5f;
  ASSERT_EQ(list->writeSlicesPPM(&prefix[0], 0, 3), 0);
  // List order is 2, 1, 0: element 3 is voxel 0.
  EXPECT_EQ(Slurp(prefix + "Level:3Element:3.ppm"), std::string("P6\n1 1\n255\n\x7f\x7f\x7f", 14));
  // Element 1 is voxel 2, still 1.0 and therefore 255. Voxel 0 was set to 0.5, and 0.5 * 255 =
  // 127.5 is cut to 127, the 0x7f above.
  EXPECT_EQ(Slurp(prefix + "Level:3Element:1.ppm"), std::string("P6\n1 1\n255\n\xff\xff\xff", 14));
  std::string odd = prefix + "odd.ppm";
  // With orientation 4 only the first header line is written, neither size nor pixels.
  t[0]->writeSlicePPM(&odd[0], 0, 4);
  EXPECT_EQ(Slurp(odd), "P6\n");
  // A slice index beyond the cube reads black instead of foreign memory.
  t[0]->writeSlicePPM(&odd[0], 7, 1);
  // The length is 11 header bytes plus 3 for the pixel. It has to be given, as a plain C string
  // would end at the first zero byte.
  EXPECT_EQ(Slurp(odd), std::string("P6\n1 1\n255\n\0\0\0", 14));

  testing::internal::CaptureStdout();
  EXPECT_EQ(list->PrintCompartmentWithId(t[1]->id), 0);
  const std::string one = testing::internal::GetCapturedStdout();
  EXPECT_EQ(one.rfind("----Compartment----\nid:" + std::to_string(t[1]->id) + "\nDimension:3\n", 0), 0u);
  // The middle voxel is connected to both neighbours, hence two entries in the connection list and
  // two in the reverse list.
  EXPECT_NE(one.find("Flags:256\nFlags:\nd:30000\nConnections:(k:21=NLeft id:" +
                     std::to_string(t[0]->id) + ")(k:18=N Right id:" + std::to_string(t[2]->id) +
                     ")There are2Elements in the connection list\n\nReverseconnections:"),
            std::string::npos)
      << one;
  EXPECT_NE(one.find("There are2Elements in the reverse connection list\n\n-------------------\n"),
            std::string::npos);
  // A second list on the same cube knows nothing of the compartments of the first, so the id is
  // not found and the result is 1.
  CompartmentList other(cube.get(), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(other.PrintCompartmentWithId(t[1]->id), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Can not find any compartment with id" + std::to_string(t[1]->id) + "\n");
  std::ostringstream printed;
  printed << other;
  EXPECT_EQ(printed.str(), "*****CompartmentList*****\nID:" + std::to_string(other.id) +
                               "\nNr of compartments:0\nFirst Element:\nnone\n*************************\n");
}

TEST(CompartmentOutput, PlaneCompartmentsWriteOnePicture) {
  DataCube plane(2);
  plane.size[1] = 3;
  plane.size[2] = 2;
  plane.spaceing[1] = plane.spaceing[2] = 1;
  ASSERT_EQ(plane.MallocCube(), 0);
  plane(1, 0) = 1.0f;
  plane(2, 1) = 0.5f;
  Vector<int> start(2), size(2);
  size[1] = 3;
  size[2] = 2;
  Compartment c(&plane, 1, start, size, nullptr, -1);
  std::string path = TempPath("plane.ppm");
  ASSERT_EQ(c.writeSlicePPM(&path[0], 5, 3), 0);  // a plane ignores slice and orientation
  // Three bytes per voxel, x running fastest: 11 header bytes + 3 * 2 * 3 = 29. The voxel (1, 0)
  // is white in the first row and (2, 1) grey at the end of the second.
  EXPECT_EQ(Slurp(path), std::string("P6\n3 2\n255\n\0\0\0\xff\xff\xff\0\0\0"
                                     "\0\0\0\0\0\0\x7f\x7f\x7f", 29));
  // In a plane of 3 x 2 every voxel lies on the border, and the 1.0 at (1, 0) is above 0.7. The
  // structure flag must be set and LOCKED must stay clear.
  c.IsThereStructureOnMySurface(0.7);
  EXPECT_EQ(c.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE);
  std::string bad = TestDir() + "/no/such/dir/p.ppm";
  EXPECT_EQ(c.writePPM2D(&bad[0]), 1);
}
