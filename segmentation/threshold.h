#pragma once

#include <vector>

#include "core/array.h"
#include "volume/datacube.h"

// Field of local thresholds of a 3-D cube with values in 0..1: Otsu's split
// of the histogram of a window around every point of a coarse sample grid
// (step window / 2 per axis), interpolated trilinearly in between. The field
// (the Otsu cube) has the input's shape and is owned by this object.
class threshold {
 public:
  int (*callback)(int);
  DataCube* otsuCube;  // owned
  DataCube* cube;      // not owned
  Vector<int> window;
  Vector<int> size;
  Vector<int> start;
  double minVariance = 1.0;
  double lowerLimit = 0.1;
  double upperLimit = 0.8;
  int bins = 100;

  threshold(DataCube* cube, int (*callback)(int));
  explicit threshold(DataCube* cube);
  threshold(Vector<int> window, DataCube* cube, int bins, double lowerLimit, double upperLimit,
            double minVariance);
  ~threshold();
  threshold(const threshold&) = delete;
  threshold& operator=(const threshold&) = delete;

  static int EmptyCallBackFunction(int);

  DataCube* getOtsuCube() { return otsuCube; }

  // 0; 1 when the input is no 3-D cube, some size is too small for the
  // window (below max(window, window / 2 * 2 + 1)), an edge is below 2 or bins
  // below 1; 1003 when the field could not be allocated.
  int calcualteLokalOtsuThreshold();
  // The Otsu index of the window at a sample point (voxel coordinates).
  int calculateLokalThreshold(Vector<int> point, int& index);
  // Counts (bins + 1) and probabilities of the window centred on centre;
  // 1 with everything 0 when the window does not lie inside the cube.
  int calculateFields(int* counts, double* probabilities, Vector<int> centre);
  int optVersion(int* counts, double* probabilities, int& index);
  int oldVersion(int* counts, double* probabilities, int& index);
  int calculateMean(double* mean, int* counts, double* probabilities, int split);
  int calculateN(double* weight, double* probabilities, int split);
  int calculateBetween(double* weight, double* mean, int split, double& between);

 protected:
  // 0 if the input can carry the field, else the code; prints why.
  int CheckField();

 private:
  // The per-window buffers, kept from call to call; 0 or 1003.
  int ReserveBuffers();
  void FillHistogram(int* counts, double* probabilities, int mx, int my, int mz);
  int LokalThreshold(int sx, int sy, int sz, int& index);
  void InitFields(DataCube* cube);

  std::vector<int> counts_;
  std::vector<double> probabilities_;
  std::vector<int> lanes_;
  std::vector<unsigned char> binCache_;
  bool useBinCache_ = false;
};
