#pragma once

#include <ostream>

#include "core/array.h"
#include "filter/neigbour.h"
#include "volume/datacube.h"
#include "volume/statistic.h"

// Voxel-wise operations on one cube: scaling, clipping, thresholdings into a
// second cube, pipette and border removal, per-slice equalising and the
// maximum-intensity projection. Positions are voxel indices 0 .. size - 1;
// the cube's start plays no part in addressing. Returns 0 or 5001
// (wrong dimension: the cube, or an output cube, is not of the shape needed).
class Transform {
 public:
  int (*callback)(int);
  double low = 0;
  double high = 0;
  double eps = 0;
  DataCube* cube;  // not owned
  Statistic statistic;

  Transform(DataCube* cube, int (*callback)(int));
  explicit Transform(DataCube* cube);
  ~Transform() = default;

  static int EmptyCallBackFunction(int);

  int ScaleData(double factor);
  int AutoScaleData();
  int Potentiate(double power);
  int ThresholdDataLow(double threshold, double value);
  int ThresholdDataHigh(double threshold, double value);
  int addScalar(double summand);
  int addScalar(int z, double summand);

  int eqalMeanValueRespZ();
  int eqalMaxValueRespZ();
  int eqalMinValueRespZ();

  float GetNeigbourOfVoxelNr(Neigbour n, Vector<int> position);
  double CheckVoxel(int x, int y, int z);

  int StructuralThresholding(double low, double high, double eps, DataCube* out);
  int StructuralThresholding(double low, double high, double eps, DataCube** out);
  int StructuralThresholding2D(double low, double high, double eps, DataCube* out);
  int GlobalThresholding(double threshold, DataCube* out);

  int deleteCone(Vector<double>& p1, double r1, Vector<double> p2, double r2);
  int deleteBoudary(int width);

  int maxIntensityProjection(int axis, int n, DataCube* out);

 private:
  bool CubeIs3D() const;
  bool FitsCube(const DataCube* out) const;
};

std::ostream& operator<<(std::ostream& os, Transform& t);
