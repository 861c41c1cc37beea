#pragma once

#include <ostream>

#include "volume/datacube.h"

// Synthetic two-valued images (1.0 on 0.0) drawn by number, for trying the
// reconstruction without a microscope stack. A number without a shape leaves
// the cube without size or voxels.
class TestCube2D : public DataCube {
 public:
  int type;

  // 1: a Y one pixel wide; 2: a Y two pixels wide.
  explicit TestCube2D(int type);

  // 125 x 125, spacing 1, start 0, all voxels 0; MallocCube's code.
  int StandardSize();
  void showCube();

 private:
  void SimpleY2D();
  void SimpleY2Dbreit();
  void Allocate();
};

class TestCube3D : public DataCube {
 public:
  int type;

  // 1..16, see the shapes below.
  explicit TestCube3D(int type);

  // 125 x 125 x 125, spacing 1, start 0, all voxels 0; MallocCube's code.
  int StandardSize();
  // Voxel (a, b, c) with a and b exchanged for kind 1, a and c for kind 2.
  float& permutate(int a, int b, int c, int kind);

  void SimpleY3D();
  void TubeY3D(int kind, int width);
  void TubeY3D_var(int kind, int width);
  void TubeY3DNotConnected();
  void Sphere3D(int thickness);
  void Sphere3Dholes(int thickness);
  void plane3D();
  void plane3Dholes();
  int Y3d_3pixel_gabs();
  void TubeLocalValue();
  void TubeYBig();

 private:
  void Allocate();
  void Set(int x, int y, int z) { (*this)(x, y, z) = 1.0f; }
};

std::ostream& operator<<(std::ostream& os, const TestCube2D& c);
std::ostream& operator<<(std::ostream& os, const TestCube3D& c);
