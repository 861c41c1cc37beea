#pragma once

#include <cstddef>

#include "core/array.h"
#include "filter/filter_options.h"

// Kinds of volume file the driver loads and saves (any int may arrive from a
// caller; unknown ones are refused); the numbers are those of
// LoadingOptions::fileType and of Reconstruction::SaveCube.
enum FILETYPE : int {
  FILETYPE_ZPX = 0,
  FILETYPE_XML = 1,
  FILETYPE_NIH = 2,
  FILETYPE_RAW = 3,
  FILETYPE_TARVO = 4,
  FILETYPE_TESTCUBE = 5,
  FILETYPE_TIFF = 6
};

// Base of the parameter block of each pipeline stage. A stage whose block has
// bypass 1 hands its input volume on unchanged; help is for a front end.
class Options {
 public:
  int bypass = 0;
  char help[1024] = {};

  Options() = default;
  virtual ~Options() = default;
  virtual void Dummy() {}
};

class LoadingOptions : public Options {
 public:
  int fileType = FILETYPE_TESTCUBE;
  char fileName[100] = {};
  int unusedFlag = 0;  // copied, read by no stage
  int firstFile = 0;
  int lastFile = 0;
  int channel = 1;
  int crop = 0;

  LoadingOptions();
  LoadingOptions(LoadingOptions& other);
  int operator=(LoadingOptions& other);
};

class TransformOptions : public Options {
 public:
  // On the scale 0..255; divided by 255 when used.
  double lowerThreshold = 0.0;
  double upperThreshold = 255.0;

  TransformOptions();
  int operator=(TransformOptions& other);
};

// The diffusion filter's parameters with a bypass; filterLevel is for a tool
// and read by no stage.
class RecFilterOptions : public Options, public FilterOptions {
 public:
  int filterLevel = -1;

  RecFilterOptions();
  int operator=(RecFilterOptions& other);
};

class SegmentationOptions : public Options {
 public:
  // 0 global, 1 structural (local mean value and neighbours), 2 local Otsu,
  // 3 fast marching (refused).
  int method = 1;
  double eps = 0.01;
  double absHigh = 0.3;
  double absLow = 0.02;

  SegmentationOptions();
  int operator=(SegmentationOptions& other);
};

class PreProcessOptions : public Options {
 public:
  int deleteBoundary = 1;
  int deletePipette = 0;
  double coneRadius1 = 0.0;
  double coneRadius2 = 0.0;
  Vector<double> conePoint1;  // voxel coordinates of the pipette axis
  Vector<double> conePoint2;
  Vector<int> mark1;  // marks for a front end; read by no stage
  Vector<int> mark2;
  Vector<int> mark3;
  Vector<int> mark4;
  int boundaryWidth = 4;

  PreProcessOptions();
  int operator=(PreProcessOptions& other);
};

class PostProcessOptions : public Options {
 public:
  PostProcessOptions();
};

class TreeGenerationOptions : public Options {
 public:
  int writeDX = 1;
  char dxBaseName[100] = {};
  int unusedFlag1 = 1;  // copied, read by no stage
  int writeHoc = 1;
  char hocFileName[100] = {};
  Vector<int> bodyPosition;  // voxel (x, y, z) inside the cell body
  double minLengthOfDendrite = 5.0;
  double minDistanceFromBody = 30.0;
  int level = 5;        // read by no stage
  int unusedFlag2 = 1;  // copied, read by no stage
  double threshold = 0.05;  // of the radius measurement

  TreeGenerationOptions();
  int operator=(TreeGenerationOptions& other);
};

// Copies a name into one of the 100-character fields: at most 99 characters
// and the terminating NUL, as plain text.
// Longest name an option block holds (its fields keep a terminating NUL).
const size_t kOptionNameLength = 99;

void CopyOptionName(char* target, const char* source);
