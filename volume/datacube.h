/*
 * Holds a volume of float voxels in one flat buffer and declares its access, arithmetic and file
 * transfer. The shape comes from Volume, and size must be set before MallocCube makes the buffer
 * that the accessors index. The operators index unchecked, while GetData and SetData with
 * coordinates test the range first.
 */
#pragma once

#include <ostream>

#include "core/multi_array.h"
#include "volume/volume.h"

class ReplacingFile;

// A Volume with one float per voxel; voxel (x, y, z) lies at
// x + y*size[1] + z*size[1]*size[2], coordinates from 0.
class DataCube : public Volume {
 public:
  int flags = 1001;
  // Set to 1 once MallocCube or wakeup has made data; freeMemory and the destructor delete data
  // only then.
  int allocated = 0;
  float* data = nullptr;
  int sleeping = 0;
  unsigned char* sleepData = nullptr;

  DataCube();
  explicit DataCube(int d);
  // Copies the shape and allocates zeros; the voxels follow with operator=.
  DataCube(const DataCube& c);
  ~DataCube();

  int MallocCube();
  void freeMemory();
  // Neither frees the old buffer nor touches allocated. With allocated at 1 the cube will later
  // delete[] the new pointer, which must then come from new[].
  void SetDataPointer(float* p) { data = p; }
  float* GetDataPointer() const { return data; }

  // The const accessors hand out writable references, so a const cube does not protect its voxels.
  float& operator()(int i) const { return data[i]; }
  float& GetData(int i) const { return data[i]; }
  float& operator()(int x, int y) const { return data[x + y * size[1]]; }
  // In a 4 x 3 x 2 cube, voxel (1, 2, 1) is element 1 + 2 * 4 + 1 * 4 * 3 = 21.
  float& operator()(int x, int y, int z) const {
    return data[x + y * size[1] + z * size[1] * size[2]];
  }
  // Vector counts from 1, so p[1] is x.
  float& operator[](Vector<int> p) const {
    return data[p[1] + p[2] * size[1] + p[3] * size[1] * size[2]];
  }
  // Voxels outside the cube read as 0, which a caller cannot tell from a stored 0.
  float GetData(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= size[1] || y >= size[2] || z >= size[3]) return 0;
    return data[x + y * size[1] + z * size[1] * size[2]];
  }
  void SetData(int x, int y, int z, float v) {
    if (x < 0 || y < 0 || z < 0 || x >= size[1] || y >= size[2] || z >= size[3]) return;
    data[x + y * size[1] + z * size[1] * size[2]] = v;
  }
  void SetData(int i, float v) {
    if (i >= 0 && i < size[1] * size[2] * size[3]) data[i] = v;
  }

  int NrOfElements() const;
  void SetAll(float v);
  int operator=(const DataCube& c);
  int operator-(const DataCube& c);
  int CopyDataCubeIntoDataCube(DataCube* source, Vector<int> sourceStart, Vector<int> size,
                               Vector<int> targetStart);
  int CopyIntoMultiVector(MultiVector<float>& mv) const;
  int CopyFromMultiVector(MultiVector<float>& mv);
  double DCNorm(double a, double b, double c) const;
  float maxValue() const;
  float minValue() const;
  void CalcualteMinAndMax(float& min, float& max) const;

  int sleep();
  int wakeup();

  void print() const;

  int ReadFromXML(const char* path);
  int WriteToXML(const char* path);

  // NIH volume file.
  int ReadFromNIH(const char* path);
  // Stores the floats as doubles and commits the file only after fclose has succeeded; gives 0 or
  // 1007.
  int WriteToNIH(const char* path) const;

  // Byte-per-voxel exports and the raw importer.
  int writeRAW(const char* path, const char* infoName) const;
  int readRAW(const char* path);
  int writeRAWZXSwitched(const char* path, const char* infoPath) const;
  int writeDataForDX(const char* path) const;
  int writeToTarvo(const char* path) const;
  int writeSlicePPM(const char* path, int n, int axis) const;
  int writeSlicesPPM(const char* pattern, int axis) const;
  int writeSlicePPM(const char* pattern, int first, int last, int axis) const;
  int writePPM2D(const char* path) const;

  // TIFF stack: 0 or 13001 (read with unit spacings), else 1009 / 1010.
  int ReadFromTIFF(const char* path);
  int WriteToTIFF(const char* path);

 private:
  int WriteSlicesInRange(const char* pattern, int first, int last, int axis) const;
  // The z/x-switched bytes and their information text, left uncommitted.
  bool WriteZXSwitched(const ReplacingFile& dataFile, const ReplacingFile& infoFile) const;
};

std::ostream& operator<<(std::ostream& os, DataCube& c);
std::ostream& operator<<(std::ostream& os, const DataCube& c);
