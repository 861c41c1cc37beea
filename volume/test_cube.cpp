/*
 * Draws test images voxel by voxel into cubes whose constructors pick the shape from a number.
 * Each shape first sets its geometry and allocates a fresh, zeroed cube, then writes 1.0 where the
 * figure is. The shapes use fixed coordinates that fit their own cube size, mostly an edge of 125,
 * so changing a size means checking the loops. A few shapes build on another one, which must run
 * first because it allocates.
 */
#include "volume/test_cube.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Standard geometry: start 0, the given size and spacing 1 on every axis.
int SetStandard(DataCube& c, int d, int edge) {
  Vector<int> sz(d);
  Vector<double> sp(d);
  for (int i = 1; i <= d; ++i) {
    sz[i] = edge;
    sp[i] = 1.0;
  }
  c.SetCubeSizeAndSpaceing(sz, sp);
  c.start.Reset(d);
  // The old voxels are released before MallocCube allocates for the size set above; calling this
  // again therefore erases any earlier drawing.
  c.freeMemory();
  return c.MallocCube();
}

// What both kinds of test cube print after their name.
std::ostream& PutGeometry(std::ostream& os, const DataCube& c) {
  return os << "Dimension:" << c.dim << '\n'
            << "Size:\n"
            << c.size << "d:\n"
            << c.spaceing << "Flags:" << c.flags << '\n';
}

}  // namespace

// ---- 2-D ----

TestCube2D::TestCube2D(int t) : DataCube(2), type(t) {
  // Any other number skips both calls, so the cube has no voxels to access.
  if (type == 1) SimpleY2D();
  if (type == 2) SimpleY2Dbreit();
}

int TestCube2D::StandardSize() { return SetStandard(*this, 2, 125); }

void TestCube2D::Allocate() {
  // A constructor cannot return MallocCube's code; ending the process here lets the drawing loops
  // write without testing for memory.
  if (StandardSize() != 0) std::exit(1);
}

void TestCube2D::SimpleY2D() {
  Allocate();
  for (int y = 0; y <= 64; ++y) (*this)(64, y) = 1.0f;
  // The arms start next to the stem's end: at y = 65 they are at x = 64 and 65, at y = 124 at x =
  // 5 and 124.
  for (int y = 65; y <= 124; ++y) {
    (*this)(129 - y, y) = 1.0f;
    (*this)(y, y) = 1.0f;
  }
}

void TestCube2D::SimpleY2Dbreit() {
  Allocate();
  for (int y = 0; y <= 123; ++y) (*this)(64, y) = 1.0f;
  // Each arm takes two neighbouring voxels per row: at i = 124 these are x = 5 and 6 on the left,
  // 123 and 124 on the right.
  for (int i = 65; i <= 124; ++i) {
    (*this)(i, 0) = 1.0f;
    (*this)(129 - i, i) = 1.0f;
    (*this)(130 - i, i) = 1.0f;
    (*this)(i, i) = 1.0f;
    (*this)(i - 1, i) = 1.0f;
  }
}

void TestCube2D::showCube() {
  std::cout << "Show TestCube 2D\n"
            << "Size:" << size[1] << '*' << size[2] << '\n';
  std::string line;
  // One text line per x and one character per y, so the Y appears lying on its side with the stem
  // running to the right. The exact comparison with 1.0 works because the voxels were assigned
  // that value.
  for (int x = 0; x < size[1]; ++x) {
    line.clear();
    for (int y = 0; y < size[2]; ++y) line += (*this)(x, y) == 1.0f ? '*' : '.';
    std::cout << line << '\n';
  }
  std::cout << '\n';
}

std::ostream& operator<<(std::ostream& os, const TestCube2D& c) {
  os << "TestDatacube 2D\n";
  if (c.type == 1) os << "1:Simple Y 2D 125*125\n";
  return PutGeometry(os, c);
}

// ---- 3-D ----

TestCube3D::TestCube3D(int t) : DataCube(3), type(t) {
  // For the tubes the first argument selects the orientation and the second the half width: 0
  // draws lines one voxel wide, 3 draws them seven wide. An unlisted number allocates nothing.
  switch (type) {
    case 1: SimpleY3D(); break;
    case 2: TubeY3D(0, 1); break;
    case 3: TubeY3D(1, 3); break;
    case 4: TubeY3D(2, 3); break;
    case 5: TubeY3D(0, 0); break;
    case 6: TubeY3D(1, 0); break;
    case 7: TubeY3D(2, 0); break;
    case 8: Sphere3D(3); break;
    case 9: Sphere3Dholes(1); break;
    case 10: plane3D(); break;
    case 11: plane3Dholes(); break;
    case 12: Y3d_3pixel_gabs(); break;
    case 13: TubeLocalValue(); break;
    case 14: TubeY3DNotConnected(); break;
    case 15: TubeY3D_var(0, 4); break;
    case 16: TubeYBig(); break;
    default: break;
  }
}

int TestCube3D::StandardSize() { return SetStandard(*this, 3, 125); }

void TestCube3D::Allocate() {
  if (StandardSize() != 0) std::exit(1);
}

// Returns a reference so the tube shapes can draw through it in three orientations with one set of
// loops. Exchanging coordinates stays in range because the standard cube has equal edges. Any kind
// other than 1 or 2 leaves them unchanged.
float& TestCube3D::permutate(int a, int b, int c, int kind) {
  if (kind == 1) return (*this)(b, a, c);
  if (kind == 2) return (*this)(c, b, a);
  return (*this)(a, b, c);
}

void TestCube3D::SimpleY3D() {
  Allocate();
  for (int z = 0; z <= 124; ++z) {
    for (int y = 0; y <= 64; ++y) Set(64, y, z);
    for (int y = 65; y <= 124; ++y) {
      Set(129 - y, y, z);
      Set(y, y, z);
    }
  }
}

void TestCube3D::TubeY3D(int kind, int w) {
  Allocate();
  // The figure is three slices thick whatever w is; w only widens it within the slice, to 2w + 1
  // voxels.
  for (int z = 50; z <= 52; ++z) {
    for (int k = -w; k <= w; ++k) {
      for (int y = 0; y <= 64; ++y) permutate(64 + k, y, z, kind) = 1.0f;
      for (int y = 65; y <= 124; ++y) {
        // Near the ends a wide arm would leave the cube: y = 124 with k = 3 puts the right arm at
        // 127, which the bounds below drop.
        const int left = 129 - y + k;
        const int right = y + k;
        if (left >= 1 && left <= 124) permutate(left, y, z, kind) = 1.0f;
        if (right >= 1 && right <= 124) permutate(right, y, z, kind) = 1.0f;
      }
    }
  }
}

void TestCube3D::TubeY3D_var(int kind, int w) {
  Allocate();
  for (int z = 53; z <= 56; ++z) {
    for (int y = 0; y <= 64; ++y) {
      // The stem widens towards the fork: with w = 4, h is 0 at y = 0, 1 at y = 17 and 3 at y =
      // 64.
      const int h = static_cast<int>((y / 65.0) * w);
      for (int k = -h; k <= h; ++k) permutate(64 + k, y, z, kind) = 1.0f;
    }
    for (int y = 65; y <= 124; ++y) {
      // The arms narrow again: with w = 4, h is 4 at y = 65 and 0 at y = 124.
      const int h = static_cast<int>(((125.0 - y) / 60.0) * w);
      for (int k = -h; k <= h; ++k) {
        const int left = 129 - y + k;
        const int right = y + k;
        if (left >= 1 && left <= 124) permutate(left, y, z, kind) = 1.0f;
        if (right >= 1 && right <= 124) permutate(right, y, z, kind) = 1.0f;
      }
    }
  }
}

void TestCube3D::TubeY3DNotConnected() {
  // Has to come first, since it allocates and would erase the line. The tube fills slices 50..52,
  // so a line in slice 30 does not touch it.
  TubeY3D(0, 3);
  for (int x = 0; x <= 124; ++x) Set(x, 30, 30);
}

void TestCube3D::Sphere3D(int t) {
  Allocate();
  for (int z = 0; z < 125; ++z)
    for (int y = 0; y < 125; ++y)
      for (int x = 0; x < 125; ++x) {
        const double r = std::sqrt(static_cast<double>((x - 60) * (x - 60) + (y - 60) * (y - 60) +
                                                       (z - 60) * (z - 60)));
        // Both bounds are exclusive: t = 3 keeps distances between 52 and 58. The shell stays
        // inside the cube, as 60 + 58 is below 125.
        if (r > 55 - t && r < 55 + t) Set(x, y, z);
      }
}

void TestCube3D::Sphere3Dholes(int t) {
  Allocate();
  for (int z = 0; z < 125; ++z)
    for (int y = 0; y < 125; ++y)
      for (int x = 0; x < 125; ++x) {
        const double r = std::sqrt(static_cast<double>((x - 60) * (x - 60) + (y - 60) * (y - 60) +
                                                       (z - 60) * (z - 60)));
        // Unlike Sphere3D the bounds are inclusive, so t = 1 keeps distances from 54 to 56.
        if (r >= 55 - t && r <= 55 + t) Set(x, y, z);
      }
  // The squared distances are compared with the numbers as they stand.
  for (int z = 0; z < 125; ++z)
    for (int y = 0; y < 125; ++y)
      for (int x = 0; x < 125; ++x) {
        // z is not part of the test, so each hole is a cylinder along z through the whole cube and
        // pierces the shell on both sides. For t = 1 the first limit is 24, which reaches four
        // voxels from the axis.
        if ((x - 60) * (x - 60) + (y - 60) * (y - 60) <= 25 - t ||
            (x - 30) * (x - 30) + (y - 60) * (y - 60) <= 10 - t ||
            (x - 30) * (x - 30) + (y - 30) * (y - 30) <= 15 - t)
          (*this)(x, y, z) = 0.0f;
      }
}

void TestCube3D::plane3D() {
  Allocate();
  for (int y = 0; y < 125; ++y)
    for (int x = 0; x < 125; ++x) Set(x, y, 60);
}

void TestCube3D::plane3Dholes() {
  plane3D();
  struct Disc {
    int x, y, r;
  };
  const Disc kDiscs[] = {{20, 20, 3}, {80, 50, 4}, {50, 40, 5}, {30, 80, 6}, {90, 90, 7}};
  // Here the radius is squared before comparing: the disc at (20, 20) with radius 3 clears (23,
  // 20), at squared distance 9, but keeps (23, 21), at 10.
  for (const Disc& d : kDiscs)
    for (int y = 0; y < 125; ++y)
      for (int x = 0; x < 125; ++x)
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r) (*this)(x, y, 60) = 0.0f;
}

// Uses its own edge of 65 and returns the allocation code instead of ending the process; called
// from the constructor, that code is dropped and the cube stays without a figure.
int TestCube3D::Y3d_3pixel_gabs() {
  const int code = SetStandard(*this, 3, 65);
  if (code != 0) return code;
  for (int z = 31; z <= 33; ++z) {
    for (int x = 0; x <= 64; ++x) {
      for (int y = 0; y <= 64; ++y) {
        // Stem with a gap of three rows at y = 15..17.
        if (x >= 31 && x <= 33 && (y <= 14 || (y >= 18 && y <= 30))) SetData(x, y, z, 1.0f);
        // Right branch with a gap at 47..49.
        if (x == y && ((y >= 34 && y <= 46) || y >= 50)) {
          // Eight voxels around each diagonal point thicken the branch. At y = 64 some of them,
          // such as (64, 66), lie beyond the last index 64, so the drawing depends on SetData
          // coping with coordinates outside the cube.
          const int p[8][2] = {{y, y + 2}, {y - 1, y + 1}, {y, y + 1},     {y + 1, y + 1},
                               {y, y},     {y + 1, y},     {y + 2, y},     {y + 1, y - 1}};
          for (const auto& q : p) SetData(q[0], q[1], z, 1.0f);
        }
        // The left branch mirrors the diagonal, from (30, 34) to (0, 64), and is drawn without a
        // gap.
        if (x == 64 - y && x <= 30) {
          const int p[8][2] = {{x, y + 2}, {x - 1, y + 1}, {x, y + 1}, {x + 1, y + 1},
                               {x - 2, y}, {x - 1, y},     {x, y},     {x - 1, y - 1}};
          for (const auto& q : p) SetData(q[0], q[1], z, 1.0f);
        }
      }
    }
  }
  return 0;
}

void TestCube3D::TubeLocalValue() {
  Allocate();
  for (int z = 0; z < 125; ++z)
    for (int y = 0; y < 125; ++y)
      for (int x = 0; x < 125; ++x) {
        const double r = std::sqrt(static_cast<double>((x - 60) * (x - 60) + (y - 60) * (y - 60) +
                                                       (z - 60) * (z - 60)));
        if (r <= 5) Set(x, y, z);
      }
  // Three bars, 3 x 3 voxels in section, run along the axes through the ball's centre. Overlaps do
  // no harm, as every write sets 1.0.
  for (int i = 40; i <= 79; ++i)
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b) {
        Set(i, 60 + a, 60 + b);
        Set(60 + a, i, 60 + b);
        Set(60 + a, 60 + b, i);
      }
  // Four diagonals through the same centre, one for each choice of reversed axis and one with
  // none. With the 3 x 3 x 3 brush they span 39..81, well inside the cube.
  for (int j = -20; j <= 20; ++j)
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c) {
          Set(60 + j + a, 60 + j + b, 60 + j + c);
          Set(60 - j + a, 60 + j + b, 60 + j + c);
          Set(60 + j + b, 60 - j + a, 60 + j + c);
          Set(60 + j + b, 60 + j + a, 60 - j + c);
        }
}

void TestCube3D::TubeYBig() {
  Vector<int> sz(3);
  Vector<double> sp(3);
  sz[1] = 256;
  sz[2] = 256;
  sz[3] = 100;
  sp.SetOne();
  SetCubeSizeAndSpaceing(sz, sp);
  start.Reset(3);
  freeMemory();
  // Like the other shapes: nothing to draw into ends the process.
  if (MallocCube() != 0) std::exit(1);
  for (int z = 50; z <= 59; ++z) {
    for (int y = 90; y <= 154; ++y)
      for (int k = -4; k <= 4; ++k) Set(120 + k, y, z);
    for (int y = 155; y <= 214; ++y) {
      // Both arms are nine voxels wide. At y = 214 the left covers x = 56..64 and the right
      // 175..183, so no bounds check is needed in a width of 256.
      for (int m = 0; m <= 8; ++m) Set(270 - y + m, y, z);
      for (int k = -4; k <= 4; ++k) Set(y - 35 + k, y, z);
    }
  }
}

std::ostream& operator<<(std::ostream& os, const TestCube3D& c) {
  os << "TestDatacube\n";
  if (c.type == 1) os << "1:Simple Y 3D 125*125*125\n";
  return PutGeometry(os, c);
}
