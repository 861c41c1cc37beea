/*
 * Turns a volume of float voxels into one display byte per voxel. The constructors allocate the
 * byte array through defaultC first, and createViewData then fills it with either a linear mapping
 * or a sliding maximum over neighbouring slices. Both fills scale by the cube's maximum, apply
 * contrast and brightness and clamp through ToByte. They write into the array that defaultC made,
 * so sx, sy and sz must describe it before a fill runs.
 */
#include "volume/view_cube.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

namespace {

// Sizes of up to three axes; a missing axis counts 1.
int Axis(const DataCube* cube, int i) { return i <= cube->dim && i <= cube->size.length ? cube->size[i] : 1; }

// Both limits are tested before the cast, because converting a float outside the int range is
// undefined. Fractions are cut off, so 12.9 gives 12, while everything above 254 becomes 255.
unsigned char ToByte(float g) {
  if (g < 0) return 0;
  if (g > 254) return 255;
  if (!(g >= 0)) return 0;  // not a number
  return static_cast<unsigned char>(static_cast<int>(g));
}

// 255 / max; a cube whose maximum is 0 has nothing to scale and maps every
// voxel to the brightness alone.
float ScaleOf(float max) { return max != 0.0f ? 255.0f / max : 0.0f; }

}  // namespace

ViewCube::ViewCube(int x, int y, int z) { defaultC(x, y, z); }

ViewCube::ViewCube(DataCube* cube, TypeOfCreation t) : ViewCube(cube, t, 50, 50) {}

ViewCube::ViewCube(DataCube* cube, TypeOfCreation t, int contrast, int brightness) {
  defaultC(Axis(cube, 1), Axis(cube, 2), Axis(cube, 3));
  createViewData(cube, t, contrast, brightness);
}

ViewCube::~ViewCube() { delete[] data; }

int ViewCube::createViewData(DataCube* cube, TypeOfCreation t, int contrast, int brightness) {
  if (t == VIEW_MAX_INTENSITY_5) {
    maxIntensityProjection(5, cube, contrast, brightness);
  } else if (t == VIEW_MAX_INTENSITY_10) {
    maxIntensityProjection(10, cube, contrast, brightness);
  } else {
    linear(cube, contrast, brightness);
  }
  return 0;
}

int ViewCube::defaultC(int x, int y, int z) {
  std::cout << "Create new view cube...";
  const int64_t n = static_cast<int64_t>(x) * y * z;
  // A cube with an empty axis still gets one byte, so a null pointer here stands for a negative
  // size, too many voxels or a failed allocation.
  unsigned char* fresh = x >= 0 && y >= 0 && z >= 0 && n <= std::numeric_limits<int>::max()
                             ? new (std::nothrow) unsigned char[n > 0 ? static_cast<size_t>(n) : 1]
                             : nullptr;
  if (fresh == nullptr) {
    std::cout << "No Memory left! Quit!\n";
    std::cout.flush();
    std::exit(1);
  }
  // The old array is released only once the new one exists. On the first call data is still null,
  // which delete[] accepts.
  delete[] data;
  data = fresh;
  sx = x;
  sy = y;
  sz = z;
  std::cout << "done. Size :" << sx << '*' << sy << '*' << sz << '\n';
  return 0;
}

int ViewCube::linear(DataCube* cube, int contrast, int brightness) {
  std::cout << "wd:Write data using linear look up table...\n"
            << "contrast:" << contrast << "(0..100)\n"
            << "brightness:" << brightness << "(0..100)\n";
  const int n = cube->NrOfElements();
  std::cout << "Source cube has " << n << " elements\n";
  float min = 0, max = 0;
  cube->CalcualteMinAndMax(min, max);
  std::cout << "min value:" << min << '\n' << "max value:" << max << '\n';
  const float p = ScaleOf(max);
  std::cout << "pre scale factor:" << p << '\n';
  // The loop below writes n bytes by flat index, so a smaller view would be overrun. A larger view
  // is accepted, and its bytes from n on keep their content.
  if (static_cast<int64_t>(sx) * sy * sz < n) {
    std::cout << "wrong field size quit\n";
    std::cout.flush();
    std::exit(1);
  }
  const float f = static_cast<float>(contrast / 50.0);
  const float b = static_cast<float>(brightness);
  const float* v = cube->data;
  // With maximum 200, contrast 50 and brightness 50, a voxel of 100 gives 1.275 * 100 * 1 + 50 =
  // 177.5, stored as 177.
  for (int i = 0; i < n; ++i) data[i] = ToByte(p * v[i] * f + b);
  std::cout << "wd:done.\n";
  return 0;
}

int ViewCube::maxIntensityProjection(int n, DataCube* cube, int contrast, int brightness) {
  float min = 0, max = 0;
  cube->CalcualteMinAndMax(min, max);
  std::cout << "min value:" << min << '\n' << "max value:" << max << '\n';
  const float s = ScaleOf(max);
  std::cout << "scale factor:" << s << '\n'
            << "create view cube using max intensity projection using" << n << " slices\n"
            << "contrast:" << contrast << "(0..100)\n"
            << "brightness:" << brightness << "(0..100)\n";
  // Contrast 0 leaves the scaled value as it is and 50 doubles it, unlike linear, where 50 is
  // neutral and 0 leaves brightness alone.
  const float f = static_cast<float>((contrast + 50.0) / 50.0);
  const float b = static_cast<float>(brightness);

  const int cx = Axis(cube, 1), cy = Axis(cube, 2), cz = Axis(cube, 3);
  const int64_t slice = static_cast<int64_t>(cx) * cy;
  // Only voxels that lie in the source and in this cube are written.
  auto low = [](int st) { return st > 0 ? st : 0; };
  // A negative start counts as 0, since it would otherwise index before the arrays.
  const int x0 = low(cube->start.length >= 1 ? cube->start[1] : 0);
  const int y0 = low(cube->start.length >= 2 ? cube->start[2] : 0);
  const int z0 = low(cube->start.length >= 3 ? cube->start[3] : 0);
  const int x1 = cx < sx ? cx : sx, y1 = cy < sy ? cy : sy, z1 = cz < sz ? cz : sz;
  // Row by row, slice after slice: every read runs along x.
  std::vector<float> m(x1 > 0 ? static_cast<size_t>(x1) : 1);
  for (int z = z0; z < z1; ++z) {
    // Slices z - n .. z + n - 1; those outside the source read 0.
    const int k0 = z - n < 0 ? 0 : z - n;
    const int k1 = z + n - 1 > cz - 1 ? cz - 1 : z + n - 1;
    // Tells whether the window sticks out of the source. With n = 5 and 12 slices, z = 10 asks for
    // 5..14, so k1 becomes 11 and the maximum starts from 0 for the absent slices.
    const bool outside = n > 0 && (z - n < 0 || z + n - 1 > cz - 1);
    for (int y = y0; y < y1; ++y) {
      const float* column = cube->data + static_cast<int64_t>(y) * cx;
      const float* first = column + (n > 0 ? k0 : z) * slice;
      // A window wholly inside starts from its first slice instead of 0, so an all-negative window
      // keeps its true maximum. With n = 0 the loop over k is empty and slice z itself is the
      // result.
      for (int x = x0; x < x1; ++x) m[x] = outside ? 0.0f : first[x];
      for (int k = k0; k <= k1; ++k) {
        const float* row = column + k * slice;
        float* mx = m.data();
        for (int x = x0; x < x1; ++x) mx[x] = row[x] > mx[x] ? row[x] : mx[x];
      }
      unsigned char* out = data + static_cast<int64_t>(z) * sx * sy + static_cast<int64_t>(y) * sx;
      for (int x = x0; x < x1; ++x) out[x] = ToByte((s * m[x]) * f + b);
    }
  }
  std::cout << "done\n";
  return 0;
}

// The pointer leads into the cube's own array and ends with it, or with the next defaultC. The
// lower clamp comes last, so a cube with sz = 0 yields slice 0 rather than -1.
unsigned char* ViewCube::GetSlice(int z) {
  if (z >= sz) z = sz - 1;
  if (z < 0) z = 0;
  return data + static_cast<int64_t>(z) * sx * sy;
}
