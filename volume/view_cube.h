#pragma once

#include "volume/datacube.h"

// How a view cube is filled from a volume: a maximum-intensity projection
// over 2 * 5 or 2 * 10 slices, any other value a linear look-up.
enum TypeOfCreation {
  VIEW_LINEAR = 0,
  VIEW_MAX_INTENSITY_5 = 2,
  VIEW_MAX_INTENSITY_10 = 3,
};

// One byte per voxel for display, voxel (x, y, z) at x + y*sx + z*sx*sy.
class ViewCube {
 public:
  unsigned char* data = nullptr;
  int sx = 0;
  int sy = 0;
  int sz = 0;

  // The bytes stay undefined.
  ViewCube(int sx, int sy, int sz);
  // Filled with contrast 50 and brightness 50.
  ViewCube(DataCube* cube, TypeOfCreation t);
  ViewCube(DataCube* cube, TypeOfCreation t, int contrast, int brightness);
  ViewCube(const ViewCube&) = delete;
  ViewCube& operator=(const ViewCube&) = delete;
  ~ViewCube();

  int createViewData(DataCube* cube, TypeOfCreation t, int contrast, int brightness);
  // Makes the byte array; no memory ends the process.
  int defaultC(int sx, int sy, int sz);
  // Byte = 255 / max * v * contrast / 50 + brightness, clamped to 0..255.
  int linear(DataCube* cube, int contrast, int brightness);
  // Byte = 255 / max * (largest of the slices z - n .. z + n - 1) *
  // (contrast + 50) / 50 + brightness, clamped to 0..255.
  int maxIntensityProjection(int n, DataCube* cube, int contrast, int brightness);

  unsigned char* GetDataPointer() { return data; }
  // Slice z, clamped into the cube.
  unsigned char* GetSlice(int z);
};
