/*
 * Builds one float cube from a numbered series of ZPX files, can cut a box out of it, and can zero
 * a cone inside it. The LoadZpxData overloads all end in Load, and those with a box call Crop only
 * after Load returned 0. Load and Crop both replace data and must leave size matching it, because
 * later indexing relies on x + y * sx + z * sx * sy. Nonzero results are error codes.
 */
#include "volume/zpx_data_cube.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/index_pattern.h"
#include "volume/zpx_file.h"

namespace {

// Standard streams have no output for 128-bit integers. Digits come out last first and are put in
// front, so 105 is built as 5, 05, 105; the do loop makes 0 print as one digit.
std::string Decimal(unsigned __int128 v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

}  // namespace

int ZpxDataCube::LoadZpxData(const char* pattern, int first, int last) {
  return Load(pattern, first, last, 1, true);
}

int ZpxDataCube::LoadZpxData(const char* pattern, int first, int last, int channel) {
  return Load(pattern, first, last, channel, false);
}

// The range 0..0 reads exactly one file, the one for index 0.
int ZpxDataCube::LoadZpxData(const char* pattern) { return LoadZpxData(pattern, 0, 0); }

int ZpxDataCube::LoadZpxData(const char* pattern, int first, int last, int offset[3], int box[3]) {
  const int code = LoadZpxData(pattern, first, last);
  return code != 0 ? code : Crop(offset, box);
}

int ZpxDataCube::LoadZpxData(const char* pattern, int first, int last, int offset[3], int box[3],
                             int channel) {
  const int code = LoadZpxData(pattern, first, last, channel);
  return code != 0 ? code : Crop(offset, box);
}

int ZpxDataCube::Load(const char* pattern, int first, int last, int channel, bool printChannels) {
  if (last < first) return 1;

  // Every file is read and checked before the present cube is touched, so a bad pattern, a read
  // error or differing slice sizes leave it as it was. Since last >= first, the list has at least
  // one entry when front() is used.
  std::vector<std::unique_ptr<ZPXFile>> files;
  // The 64-bit counter lets the loop end even when last is the largest int.
  for (int64_t i = first; i <= last; ++i) {
    std::string name;
    if (!FormatIndexPattern(pattern, static_cast<int>(i), name)) {
      std::cout << "Filename:" << pattern << '\n';
      return 2001;
    }
    std::cout << "Read File:" << name << '\n';
    files.push_back(std::make_unique<ZPXFile>());
    const int code = files.back()->readNamedZPXFile(name, channel, printChannels);
    if (code != 0) return code;
    std::cout << " done.\n";
  }

  const ZPXFile& head = *files.front();
  const int sx = head.SizeX();
  const int sy = head.SizeY();
  int64_t slices = 0;
  for (size_t n = 0; n < files.size(); ++n) {
    const ZPXFile& f = *files[n];
    if (f.SizeX() != sx || f.SizeY() != sy) return 3002;
    std::cout << "File Nr. " << n + 1 << " has :" << f.Slices() << " Pixels in z direction.\n";
    slices += f.Slices();
  }

  start[1] = start[2] = start[3] = 0;
  size[1] = sx;
  size[2] = sy;
  // The -1 marks a slice count beyond int and makes the test below return 1003 without trying to
  // allocate.
  size[3] = slices <= std::numeric_limits<int>::max() ? static_cast<int>(slices) : -1;
  spaceing[1] = head.SpacingX();
  spaceing[2] = head.SpacingY();
  spaceing[3] = head.SpacingZ();
  freeMemory();
  if (size[3] < 0 || MallocCube() != 0) return 1003;

  float* out = data;
  // Files are stacked along z in index order: with 10 and 12 slices, the second file starts at z =
  // 10 and size[3] is 22.
  for (const std::unique_ptr<ZPXFile>& f : files) {
    const int64_t n = f->PixelCount();
    for (int64_t i = 0; i < n; ++i) out[i] = f->pixels[i];
    out += n;
    f->closeZPXFile();
  }

  // The first three columns hold no image.
  const int64_t rows = static_cast<int64_t>(sy) * size[3];
  // Images narrower than three pixels are cleared over their own width only, otherwise the writes
  // would run into the next row.
  const int columns = sx < 3 ? sx : 3;
  for (int64_t r = 0; r < rows; ++r)
    for (int x = 0; x < columns; ++x) data[r * sx + x] = 0.0f;
  return 0;
}

// Offsets and sizes are in voxels, ordered x, y, z and counted from 0. An error return comes
// before any change, so the loaded cube then stays whole.
int ZpxDataCube::Crop(const int o[3], const int b[3]) {
  // Boxes beyond the loaded volume read zeros; before it there is nothing.
  if (b[0] < 1 || b[1] < 1 || b[2] < 1 || o[0] < 0 || o[1] < 0 || o[2] < 0) return 3003;
  // Three int sizes multiply to up to 93 bits: beyond int64_t, so the count
  // is formed, printed and checked in 128 bits.
  const unsigned __int128 n = static_cast<unsigned __int128>(b[0]) * static_cast<unsigned>(b[1]) *
                              static_cast<unsigned>(b[2]);
  std::cout << "Malloc" << Decimal(n) << "bytes\n";
  float* box = n <= static_cast<unsigned>(std::numeric_limits<int>::max())
                   ? new (std::nothrow) float[static_cast<size_t>(n)]
                   : nullptr;
  if (box == nullptr) return 2003;

  const int64_t sx = size[1], sy = size[2], sz = size[3];
  float* out = box;
  for (int64_t k = 0; k < b[2]; ++k) {
    for (int64_t j = 0; j < b[1]; ++j) {
      const int64_t y = o[1] + j, z = o[2] + k;
      const bool rowInside = y < sy && z < sz;
      const float* row = rowInside ? data + (z * sy + y) * sx : nullptr;
      for (int64_t i = 0; i < b[0]; ++i) {
        const int64_t x = o[0] + i;
        *out++ = rowInside && x < sx ? row[x] : 0.0f;
      }
    }
  }
  size[1] = b[0];
  size[2] = b[1];
  size[3] = b[2];
  // The old array is the source of the copy, so it is freed only after the box is filled. The cube
  // then takes over the new one, and start remains 0, so the offset is not recorded.
  freeMemory();
  data = box;
  allocated = 1;
  return 0;
}

// Works in voxel indices and ignores the spacing. Both points need three components, and the
// result is 0 even when nothing is cleared.
int ZpxDataCube::deleteCone(Vector<double>& tip, double tipRadius, Vector<double> base,
                            double baseRadius) {
  if (tip.length < 3 || base.length < 3 || data == nullptr) return 0;
  double a[3] = {base[1] - tip[1], base[2] - tip[2], base[3] - tip[3]};
  const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  // Tip and base in one point: no axis, nothing to remove.
  if (norm == 0.0) return 0;
  // With a unit axis, the dot products below are distances in voxels along the cone.
  for (double& c : a) c /= norm;
  const double tipAlong = tip[1] * a[0] + tip[2] * a[1] + tip[3] * a[2];
  const double length = (base[1] * a[0] + base[2] * a[1] + base[3] * a[2]) - tipAlong;
  const int sx = size[1], sy = size[2], sz = size[3];
  for (int z = 0; z < sz; ++z) {
    for (int x = 0; x < sx; ++x) {
      for (int y = 0; y < sy; ++y) {
        const double t = (x * a[0] + y * a[1] + z * a[2]) - tipAlong;
        // Keeps only voxels between the two end planes, both included.
        if (t < 0 || t > length) continue;
        const double dx = x - (tip[1] + t * a[0]);
        const double dy = y - (tip[2] + t * a[1]);
        const double dz = z - (tip[3] + t * a[2]);
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The radius changes linearly along the axis: radii 2 and 6 over length 10 give 2 - 0.5 *
        // (2 - 6) = 4 at t = 5.
        const double r = tipRadius - (t / length) * (tipRadius - baseRadius);
        if (d < r) data[x + static_cast<int64_t>(y) * sx + static_cast<int64_t>(z) * sx * sy] = 0.0f;
      }
    }
  }
  return 0;
}

// The cast selects the DataCube output operator; without it this function would call itself
// without end.
std::ostream& operator<<(std::ostream& os, ZpxDataCube& c) { return os << static_cast<DataCube&>(c); }
