#pragma once

#include <ostream>

#include "core/array.h"
#include "volume/datacube.h"

// A numbered series of zpx files stacked in z into one volume of raw pixel
// values 0..255, optionally one channel of two-channel files, optionally
// cropped to a box.
class ZpxDataCube : public DataCube {
 public:
  ZpxDataCube() : DataCube(3) {}

  // Files first..last of the pattern (plain text or one integer field such
  // as %03d). 0, 1 (last < first), 2001/2002 from a file, 3002 (files of
  // different x or y sizes), 1003 (no memory).
  int LoadZpxData(const char* pattern, int first, int last);
  int LoadZpxData(const char* pattern, int first, int last, int channel);
  int LoadZpxData(const char* pattern);
  // Load, then keep the box of the given size from offset on; voxels past the
  // loaded volume are 0. Also 3003 (a box size below 1 or an offset below 0)
  // and 2003 (no memory for the box).
  int LoadZpxData(const char* pattern, int first, int last, int offset[3], int box[3]);
  int LoadZpxData(const char* pattern, int first, int last, int offset[3], int box[3], int channel);

  // Zeroes the voxels strictly inside the truncated cone from tip (radius
  // tipRadius) to base (radius baseRadius), in voxel coordinates.
  int deleteCone(Vector<double>& tip, double tipRadius, Vector<double> base, double baseRadius);

 private:
  int Load(const char* pattern, int first, int last, int channel, bool printChannels);
  int Crop(const int offset[3], const int box[3]);
};

std::ostream& operator<<(std::ostream& os, ZpxDataCube& c);
