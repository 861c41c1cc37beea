#pragma once

#include <ostream>

#include "volume/zpx_data_cube.h"

// A voxel cube shaped after a regular-grid field described as OpenDX does
// (grid counts, origin, delta vectors), with input and output value arrays
// that belong to the caller. A 3-D field orders its values with the last axis
// fastest; the cube keeps x fastest.
class DXDataCube : public ZpxDataCube {
 public:
  int positions = 0;         // stored and printed only
  int fieldDim = 0;          // number of grid axes, 2 or 3
  int* counts = nullptr;     // fieldDim entries
  float* origin = nullptr;   // fieldDim entries
  float* deltas = nullptr;   // fieldDim x fieldDim, row i the delta of axis i
  int nInput = 0;
  double* input = nullptr;
  int nOutput = 0;           // stored and printed only
  double* output = nullptr;

  DXDataCube() = default;
  ~DXDataCube() = default;
  DXDataCube(const DXDataCube&) = delete;
  DXDataCube& operator=(const DXDataCube&) = delete;

  // Stores the field and shapes the cube after it: start the origin
  // truncated, size the counts, spacing the diagonal of the deltas; a 2-D
  // field becomes one slice. 0; 1 with a message for a field that has not 2
  // or 3 axes or lacks its description; 1003 when the voxels cannot be
  // allocated (a negative size or a count beyond an int included).
  int SetCubeToDX(int positions, int fieldDim, int* counts, float* origin, float* deltas,
                  int nInput, double* input, int nOutput, double* output, int unused);
  // Copy the values into and out of the cube, never more than it holds.
  int transferDXtoCube();
  int transferCubetoDX();
};

std::ostream& operator<<(std::ostream& os, DXDataCube const& c);
