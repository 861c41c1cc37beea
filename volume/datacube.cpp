/*
 * Manages the voxel buffer of a cube and runs the element-wise work on it: fill, copy, subtract,
 * extremes and packing to bytes. The shape comes first, then MallocCube, and after that the loops
 * run over NrOfElements voxels of the flat buffer. sleep swaps the floats for bytes and leaves
 * data null, so voxels must not be touched until wakeup has run.
 */
#include "volume/datacube.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

DataCube::DataCube() : Volume() {}

DataCube::DataCube(int d) : Volume(d) {}

DataCube::DataCube(const DataCube& c) : Volume() {
  dim = c.dim;
  size = c.size;
  spaceing = c.spaceing;
  start = c.start;
  geometry = c.geometry;
  flags = c.flags;
  MallocCube();
}

DataCube::~DataCube() {
  // A buffer handed in through SetDataPointer while allocated is 0 stays with the caller.
  if (allocated && data != nullptr) delete[] data;
  delete[] sleepData;
}

// Overwrites data without freeing it, so a cube that owns a buffer needs freeMemory first. On 1003
// the members are left as they were.
int DataCube::MallocCube() {
  // Sizes come from files and command lines: a negative size or a product
  // beyond int must not reach the allocation.
  int64_t n = 1;
  bool valid = true;
  for (int i = 1; i <= dim && i <= size.length; ++i) {
    if (size[i] < 0) valid = false;
    n *= size[i];
    // Testing after each factor keeps n within int before the next multiplication, so the 64-bit
    // product cannot overflow. Sizes 2000, 2000 and 1000 reach 4,000,000,000, above the limit of
    // 2,147,483,647, and end in 1003.
    if (n > std::numeric_limits<int>::max()) valid = false;
    if (!valid) break;
  }
  float* fresh = valid ? new (std::nothrow) float[n > 0 ? n : 1] : nullptr;
  if (fresh == nullptr) {
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
  std::memset(fresh, 0, sizeof(float) * static_cast<size_t>(n));
  data = fresh;
  allocated = 1;
  flags |= 1002;
  return 0;
}

void DataCube::freeMemory() {
  if (allocated && data != nullptr) delete[] data;
  allocated = 0;
  data = nullptr;
}

int DataCube::NrOfElements() const {
  if (dim == 2) return size[1] * size[2];
  if (dim == 3) return size[1] * size[2] * size[3];
  // With -1 the loops over the voxels do nothing for other dimensions.
  return -1;
}

void DataCube::SetAll(float v) {
  const int n = NrOfElements();
  for (int i = 0; i < n; ++i) data[i] = v;
}

// Copies voxels only and compares just their number: a 2 x 6 cube accepts a 3 x 4 one and keeps
// its own shape. Both buffers must be allocated.
int DataCube::operator=(const DataCube& c) {
  if (this == &c) return 0;
  if (NrOfElements() != c.NrOfElements()) {
    std::cout << "DataCube:operator=: DataCube must have the same number of Elements!\n";
    std::cout.flush();
    std::exit(1);
  }
  const int n = NrOfElements();
  if (n > 0) std::memcpy(data, c.data, sizeof(float) * static_cast<size_t>(n));
  return 0;
}

int DataCube::operator-(const DataCube& c) {
  if (NrOfElements() != c.NrOfElements()) {
    std::cout << "DataCube:operator-: DataCube must have the same number of Elements!\n";
    std::cout.flush();
    std::exit(1);
  }
  const int n = NrOfElements();
  for (int i = 0; i < n; ++i) data[i] -= c.data[i];
  return 0;
}

// GetData and SetData do the clipping: source voxels outside the cube arrive as 0, and writes
// outside the target are dropped.
int DataCube::CopyDataCubeIntoDataCube(DataCube* source, Vector<int> sourceStart,
                                       Vector<int> sz, Vector<int> targetStart) {
  for (int i = 0; i < sz[1]; ++i)
    for (int j = 0; j < sz[2]; ++j)
      for (int k = 0; k < sz[3]; ++k)
        SetData(targetStart[1] + i, targetStart[2] + j, targetStart[3] + k,
                source->GetData(sourceStart[1] + i, sourceStart[2] + j, sourceStart[3] + k));
  return 0;
}

int DataCube::CopyIntoMultiVector(MultiVector<float>& mv) const {
  Array<int> dims(size.length);
  for (int i = 1; i <= size.length; ++i) dims[i] = size[i];
  mv.Reset(dims);
  const int n = NrOfElements();
  // MultiVector counts from 1, the buffer from 0.
  for (int i = 0; i < n; ++i) mv[i + 1] = data[i];
  return 0;
}

int DataCube::CopyFromMultiVector(MultiVector<float>& mv) {
  const int n = NrOfElements();
  for (int i = 0; i < n; ++i) data[i] = mv[i + 1];
  return 0;
}

double DataCube::DCNorm(double a, double b, double c) const {
  const double x = a * spaceing[1];
  const double y = b * spaceing[2];
  const double z = c * spaceing[3];
  return std::sqrt(x * x + y * y + z * z);
}

float DataCube::maxValue() const {
  const int n = NrOfElements();
  if (n <= 0) return 0;
  float m = data[0];
  for (int i = 1; i < n; ++i)
    if (data[i] > m) m = data[i];
  return m;
}

float DataCube::minValue() const {
  const int n = NrOfElements();
  if (n <= 0) return 0;
  float m = data[0];
  for (int i = 1; i < n; ++i)
    if (data[i] < m) m = data[i];
  return m;
}

void DataCube::CalcualteMinAndMax(float& min, float& max) const {
  const int n = NrOfElements();
  // An empty cube leaves min and max as the caller set them.
  if (n <= 0) return;
  min = max = data[0];
  for (int i = 0; i < n; ++i) {
    const float v = data[i];
    if (v > max) {
      max = v;
    } else if (v < min) {
      min = v;
    }
  }
}

// Packs each voxel into a byte after scaling by 255 / maximum, cutting off the fraction. The
// maximum itself is not stored, so wakeup returns values relative to it: in a cube of values from
// 0 to 200, a voxel of 100 becomes 127 and comes back as about 0.498. Returns 2 if already asleep.
int DataCube::sleep() {
  if (sleeping) return 2;
  const int n = NrOfElements();
  sleepData = new unsigned char[n > 0 ? n : 1];
  // A cube whose maximum is 0 would divide by zero; it packs to zeros instead.
  const float m = maxValue();
  const float f = m != 0 ? static_cast<float>(255.0 / m) : 0.0f;
  for (int i = 0; i < n; ++i)
    sleepData[i] = static_cast<unsigned char>(static_cast<int>(data[i] * f) & 0xFF);
  // Drop the float array completely so the destructor cannot free it twice.
  freeMemory();
  sleeping = 1;
  return 0;
}

int DataCube::wakeup() {
  if (!sleeping) return 1;
  const int n = NrOfElements();
  data = new float[n > 0 ? n : 1];
  for (int i = 0; i < n; ++i) data[i] = static_cast<float>(sleepData[i] / 255.0);
  allocated = 1;
  sleeping = 0;
  delete[] sleepData;
  sleepData = nullptr;
  return 0;
}

void DataCube::print() const {
  const int n = NrOfElements();
  for (int i = 0; i < n; ++i) std::cout << data[i] << ' ';
  std::cout << '\n';
}

int DataCube::ReadFromXML(const char*) { return 0; }
int DataCube::WriteToXML(const char*) { return 0; }

// Overload resolution picks this one for a non-const cube. A const cube prints through the
// overload below, which lists dimension, size and spacing itself and leaves out allocated.
std::ostream& operator<<(std::ostream& os, DataCube& c) {
  os << "DataCube Volume:" << static_cast<const Volume&>(c) << "Flags:" << c.flags << '\n'
     << "Allocated:" << c.allocated << '\n';
  return os;
}

std::ostream& operator<<(std::ostream& os, const DataCube& c) {
  os << "Datacube\n"
     << "Dimension:" << c.dim << '\n'
     << "Size:\n"
     << c.size << '\n'
     << "d:\n"
     << c.spaceing << '\n'
     << "Flags:" << c.flags << '\n';
  return os;
}
