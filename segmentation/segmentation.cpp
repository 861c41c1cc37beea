/*
 * Fills an output cube from an input cube by a fixed threshold, a structural test, a local
 * threshold field or growth from a seed. Each segmentation method calls CheckCubes before it
 * touches voxel data, because the loops apply one flat index to both cubes. The field methods then
 * have the base class compute otsuCube and pass a lambda over index ranges to VisitAlongX. A
 * nonzero code from the check or the field is returned before out is written.
 */
#include "segmentation/segmentation.h"

#include <iostream>

#include "filter/neigbour.h"

namespace {

bool Is3D(const DataCube* c) {
  // The order matters: the pointer is tested before it is read, and the length before callers use
  // size[1] to size[3].
  return c != nullptr && c->dim == 3 && c->size.length >= 3 && c->data != nullptr;
}

}  // namespace

// The base class has its own callback member, which this one hides. Both start with cb, but the
// field computation reports to the base's and the loops here to this one, so reassigning one
// leaves the other as it was.
Segmentation::Segmentation(DataCube* in, DataCube* o, int (*cb)(int))
    : threshold(in, cb), callback(cb), statistic(in), out(o) {}

Segmentation::Segmentation(DataCube* in, DataCube* o)
    : threshold(in), callback(&Segmentation::EmptyCallBackFunction), statistic(in), out(o) {}

Segmentation::Segmentation(Vector<int> w, DataCube* in, int b, DataCube* o, double lower,
                           double upper, double minVar)
    : threshold(w, in, b, lower, upper, minVar),
      callback(&Segmentation::EmptyCallBackFunction),
      statistic(in),
      out(o) {}

int Segmentation::EmptyCallBackFunction(int) { return 0; }

int Segmentation::CheckCubes() {
  if (!Is3D(cube) || !Is3D(out)) {
    std::cerr << "Segmentation: input and output must be 3-D cubes\n";
    return 1;
  }
  for (int i = 1; i <= 3; ++i)
    if (out->size[i] != cube->size[i]) {
      std::cerr << "Segmentation: the output cube must have the size of the input\n";
      return 1;
    }
  return 0;
}

double Segmentation::CheckVoxel(int x, int y, int z) {
  if (!Is3D(cube)) return 0.0;
  long offsets[27];
  NeigbourIndexOffsets(*cube, offsets);
  return StructuralVoxelTest(*cube, offsets, x, y, z, low, high, eps);
}

int Segmentation::SegmentateByStructuralThresholding(double lo, double hi, double e) {
  const int code = CheckCubes();
  if (code != 0) return code;
  // Kept in members because CheckVoxel reads them; before the first accepted call they are all 0.
  low = lo;
  high = hi;
  eps = e;
  out->SetAll(0);
  StructuralTestInside(*cube, low, high, eps, *out, callback);
  return 0;
}

int Segmentation::SegmentateByGlobalThresholding(double t) {
  const int code = CheckCubes();
  if (code != 0) return code;
  const int sx = cube->size[1];
  const int sy = cube->size[2];
  const int sz = cube->size[3];
  const long plane = static_cast<long>(sx) * sy;
  const float* in = cube->data;
  float* o = out->data;
  for (int z = 0; z < sz; ++z) {
    callback(static_cast<int>(z * 100.0 / sz));
    const long end = (z + 1) * plane;
    // The comparison is strict and done in double: a voxel stored as float 0.1 is slightly above
    // the double 0.1, so t = 0.1 marks it. NaN gives 0.
    for (long i = z * plane; i < end; ++i) o[i] = in[i] > t ? 1.0f : 0.0f;
  }
  return 0;
}

// Progress is reported per x coordinate. Every output voxel depends on its
// own position only, so the voxels are visited in storage order, one equal
// share of the cube after each progress call.
template <class Work>
void Segmentation::VisitAlongX(Work work) {
  const int sx = size[1];
  const long total = static_cast<long>(sx) * size[2] * size[3];
  for (int x = 0; x < sx; ++x) {
    callback(static_cast<int>(x * 100.0 / cube->size[1]));
    // total is a multiple of sx, so the shares are equal and leave no gap: a 4 x 3 x 2 cube has 24
    // voxels, and x = 1 covers indices 6 to 11. A share is a storage range, not the slice at that
    // x.
    work(total * x / sx, total * (x + 1) / sx);
  }
}

int Segmentation::SegmentateByOtsuMethod() {
  int code = CheckCubes();
  if (code == 0) code = calcualteLokalOtsuThreshold();
  if (code != 0) return code;
  const float* in = cube->data;
  const float* field = otsuCube->data;
  float* o = out->data;
  VisitAlongX([&](long begin, long end) {
    // Written without branches: the noise around the field defeats the
    // predictor. A NaN voxel is neither below nor above and keeps its value.
    for (long i = begin; i < end; ++i) {
      const float v = in[i];
      const float f = field[i];
      const float kept = o[i];
      // A voxel equal to its local threshold becomes 1, whereas the global method needs a larger
      // value.
      o[i] = v < f ? 0.0f : (v >= f ? 1.0f : kept);
    }
  });
  return 0;
}

int Segmentation::SegmentateByOtsuDevidingThroughTheThreshold() {
  int code = CheckCubes();
  if (code == 0) code = calcualteLokalOtsuThreshold();
  if (code != 0) return code;
  const float* in = cube->data;
  const float* field = otsuCube->data;
  float* o = out->data;
  VisitAlongX([&](long begin, long end) {
    // The output is a ratio, not a mask: 0.6 over a threshold of 0.4 gives 1.5. The base stores 0
    // at sample points whose threshold exceeds upperLimit, hence the guard against dividing by
    // zero.
    for (long i = begin; i < end; ++i) o[i] = field[i] == 0 ? 0.0f : in[i] / field[i];
  });
  return 0;
}

int Segmentation::SegmentateByRegionGrowing(RegionGrowingTypes type, int limit, int x, int y,
                                            int z) {
  if (type != REGIONGROWING_RATIO && type != REGIONGROWING_INTENSITY) return 0;
  int code = CheckCubes();
  if (code != 0) return code;
  // A seed outside is refused before the field is computed for nothing.
  if (x < 0 || y < 0 || z < 0 || x >= cube->size[1] || y >= cube->size[2] ||
      z >= cube->size[3]) {
    std::cerr << "Segmentation: start point " << x << ' ' << y << ' ' << z
              << " lies outside the cube\n";
    return 1;
  }
  if (type == REGIONGROWING_INTENSITY) {
    // Nothing here clears out, so voxels the front does not write keep their earlier content.
    RegionGrowing growing(cube, out, REGIONGROWING_INTENSITY, limit);
    code = growing.SetStartPoint(x, y, z);
    if (code == 0) code = growing.calculateRegionGrowing();
    return code;
  }
  code = calcualteLokalOtsuThreshold();
  if (code != 0) return code;
  const float* in = cube->data;
  float* field = otsuCube->data;
  VisitAlongX([&](long begin, long end) {
    // Done in place, so growing must be built on otsuCube afterwards, and getOtsuCube returns
    // ratios until the field is computed again.
    for (long i = begin; i < end; ++i) field[i] = field[i] == 0 ? 0.0f : in[i] / field[i];
  });
  RegionGrowing growing(otsuCube, out, REGIONGROWING_RATIO, limit);
  code = growing.SetStartPoint(x, y, z);
  if (code != 0) return code;
  std::cout << "before regiongrowing\n";
  code = growing.calculateRegionGrowing();
  std::cout << "after regiongrowing\n";
  return code;
}
