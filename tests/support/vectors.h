#pragma once

#include "core/array.h"

// Three-component positions, sizes and spacings, written inline in tests.
inline Vector<int> Vec(int x, int y, int z) {
  Vector<int> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}

inline Vector<double> VecD(double x, double y, double z) {
  Vector<double> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}
