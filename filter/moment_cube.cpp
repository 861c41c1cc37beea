/*
 * Keeps ten float arrays of one shared length, the product of the grid sizes, and frees them with
 * the object. The allocated flag is set only once all ten exist and are zeroed; the destructor and
 * a repeated allocation rely on it.
 */
#include "filter/moment_cube.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <new>

MomentCube::MomentCube(int d) : Volume(d) {}

MomentCube::~MomentCube() {
  if (allocated == 1) Free();
}

void MomentCube::Free() {
  float** fields[10] = {&mass, &FP1, &FP2, &FP3, &IT11, &IT12, &IT13, &IT22, &IT23, &IT33};
  for (float** f : fields) {
    delete[] * f;
    *f = nullptr;
  }
  allocated = 0;
}

int MomentCube::NrOfPoints() const {
  long long n = 1;
  for (int i = 1; i <= dim && i <= size.length; ++i) {
    if (size[i] < 0) return 0;
    n *= size[i];
    // Checked after each factor, so n fits int before the next multiplication and the long long
    // product cannot overflow.
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

int MomentCube::MallocMomentCube() {
  if (allocated == 1) Free();
  const int n = NrOfPoints();
  float** fields[10] = {&mass, &FP1, &FP2, &FP3, &IT11, &IT12, &IT13, &IT22, &IT23, &IT33};
  bool ok = true;
  for (float** f : fields) {
    *f = new (std::nothrow) float[n > 0 ? n : 1];
    if (*f == nullptr) ok = false;
  }
  // One failure releases the arrays that did succeed; delete[] on null does nothing.
  if (!ok) {
    for (float** f : fields) {
      delete[] * f;
      *f = nullptr;
    }
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
  for (float** f : fields) std::memset(*f, 0, sizeof(float) * static_cast<size_t>(n > 0 ? n : 1));
  allocated = 1;
  return 0;
}

float* MomentCube::Field(int k) const {
  float* const fields[10] = {mass, FP1, FP2, FP3, IT11, IT12, IT13, IT22, IT23, IT33};
  return k >= 0 && k < 10 ? fields[k] : nullptr;
}
