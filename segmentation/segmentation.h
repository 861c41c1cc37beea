#pragma once

#include "core/array.h"
#include "segmentation/region_growing.h"
#include "segmentation/threshold.h"
#include "volume/datacube.h"
#include "volume/statistic.h"

// Turns an input cube with values in 0..1 into a mask in an output cube of
// the same shape: by a global threshold, by the structural test (local box
// mean and neighbours) or by the local Otsu threshold field of the base.
// Voxels are addressed 0 .. size - 1; the start plays no part. The methods
// return 0, 1 when the cubes do not fit (3-D, same sizes) or the field cannot
// be computed (see threshold), or 1003 when memory ran out.
class Segmentation : public threshold {
 public:
  int (*callback)(int);
  Statistic statistic;
  DataCube* out;  // not owned
  double low = 0;
  double high = 0;
  double eps = 0;

  Segmentation(DataCube* in, DataCube* out, int (*callback)(int));
  Segmentation(DataCube* in, DataCube* out);
  Segmentation(Vector<int> window, DataCube* in, int bins, DataCube* out, double lowerLimit,
               double upperLimit, double minVariance);
  ~Segmentation() = default;

  static int EmptyCallBackFunction(int);

  int SegmentateByGlobalThresholding(double threshold);
  int SegmentateByStructuralThresholding(double low, double high, double eps);
  int SegmentateByOtsuMethod();
  int SegmentateByOtsuDevidingThroughTheThreshold();
  // Front propagation from the seed (x, y, z) until the last accepted time
  // reaches limit: type 1 on the input, type 0 on the input relative to its
  // local Otsu field (which then holds that ratio). 0, also for other types;
  // 1 when the cubes do not fit, the seed lies outside or a value cannot be
  // grown through; the field's code when it cannot be computed.
  int SegmentateByRegionGrowing(RegionGrowingTypes type, int limit, int x, int y, int z);

  double CheckVoxel(int x, int y, int z);

 private:
  int CheckCubes();
  template <class Work>
  void VisitAlongX(Work work);
};
