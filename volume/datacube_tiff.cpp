/*
 * Moves a DataCube to and from a TIFF stack through a tvkDataCubeTIFFReader, which does the file
 * work while these methods translate geometry, ownership and result codes. On reading, the cube
 * takes over the voxel array the reader allocated; on writing, it lends its own. Reader failures
 * and assertions end as 1009 for reading and 1010 for writing.
 */
#include "volume/datacube.h"

#include <iostream>
#include <string>

#include "core/tvk_assertion.h"
#include "volume/tvk_data_cube_tiff_reader.h"

namespace {

// Keeps the components a vector has and gives it exactly three.
template <class T>
void KeepThree(Vector<T>& v) {
  if (v.length == 3) return;
  Vector<T> three(3);
  for (int i = 1; i <= 3 && i <= v.length; ++i) three[i] = v[i];
  v = three;
}

}  // namespace

int DataCube::ReadFromTIFF(const char* path) {
  std::cout << "Start to read tiff\n";
  std::cout.flush();
  try {
    tvkDataCubeTIFFReader<float> reader;
    std::cout << "Read Tiff File:" << path << '\n';
    const int code = reader.ReadCube(path);
    std::cout << "iRes" << code << '\n';
    std::cout.flush();
    // 13001 also means the voxels were read, only with spacings of 1.0 for lack of a usable
    // description. It is passed on, so callers must not treat every nonzero result as failure.
    if (code == 0 || code == 13001) {
      dim = 3;
      // A cube that was 2-D has vectors of length two; they must have a third entry before size[3]
      // and spaceing[3] are assigned.
      KeepThree(start);
      KeepThree(size);
      KeepThree(spaceing);
      size[1] = reader.x.size;
      size[2] = reader.y.size;
      size[3] = reader.z.size;
      spaceing[1] = reader.x.gridSpacing;
      spaceing[2] = reader.y.gridSpacing;
      spaceing[3] = reader.z.gridSpacing;
      // Only an array the cube owns is freed. This happens after a successful read, so a failure
      // keeps the old voxels and geometry.
      if (allocated && data != nullptr) {
        std::cout << "free\n";
        std::cout.flush();
        delete[] data;
        std::cout << "done\n";
        std::cout.flush();
      }
      // The reader does not free its array, so from here on the cube is the sole owner.
      data = reader.data;
      allocated = 1;
      return code;
    }
    if (code == 13002) std::cout << "Unable to open TIFF - file!\n";
    if (code == 13003) std::cout << "Slices int TIFF - stack are of different sizes!\n";
    if (code == 13004) std::cout << "TIFF - type is not supported!\n";
    return 1009;
  } catch (const tvkAssertion& a) {
    std::cout << "Error while reading from TIFF in [DataCube::ReadFromTIFF]!\n" << a << '\n';
    return 1009;
  }
}

int DataCube::WriteToTIFF(const char* path) {
  std::cout << "Write Tiff File:" << path << '\n';
  try {
    tvkDataCubeTIFFReader<float> reader;
    if (!allocated || data == nullptr) return 1010;
    tvkDataCubeTIFFReader<float>::Axis* axes[3] = {&reader.x, &reader.y, &reader.z};
    // A 2-D cube leaves the z size at 0, which WriteCube refuses with 13004; the caller then gets
    // 1010.
    for (int i = 1; i <= dim && i <= 3; ++i) {
      axes[i - 1]->size = size[i];
      axes[i - 1]->gridSpacing = spaceing[i];
      axes[i - 1]->label.clear();
    }
    reader.data = data;
    std::cout << "Write Cube\n";
    std::cout.flush();
    const int code = reader.WriteCube(path);
    if (code == 13002) {
      std::cout << "Unable to open TIFF - file!\n";
      std::cout.flush();
      return 1010;
    }
    if (code != 0) {
      // Fewer than three axes or an empty axis: no slice to write.
      std::cout << "TIFF - type is not supported!\n";
      std::cout.flush();
      return 1010;
    }
    std::cout << "Finish Write Cube\n";
    std::cout.flush();
    return 0;
  } catch (const tvkAssertion& a) {
    std::cout << "Error while writing to TIFF in [DataCube::WriteToTIFF]!\n" << a << '\n';
    return 1010;
  }
}
