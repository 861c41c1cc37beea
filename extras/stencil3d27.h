#pragma once

#include <ostream>

// The 27 coefficients of a 3x3x3 stencil: offset (dx, dy, dz), each in
// {-1, 0, 1}, is entry 13 + dx + 3*dy + 9*dz; entry 13 is the centre.
class Stencil3d27 {
 public:
  static const int DIAG;
  static const int ELEMS;

  int dimension;
  double coef[27];

  // The coefficients are left as they are: callers clear or set them.
  Stencil3d27() : dimension(3) {}
  ~Stencil3d27() = default;

  int Length() const { return ELEMS; }
  // Unchecked: callers keep i in 0..26 and offsets in {-1, 0, 1}.
  int SetElem(int i, double v) {
    coef[i] = v;
    return 0;
  }
  int AddToElem(int i, double v) {
    coef[i] += v;
    return 0;
  }
  int SetElem(int dx, int dy, int dz, double v) { return SetElem(13 + dx + 3 * dy + 9 * dz, v); }
  int AddToElem(int dx, int dy, int dz, double v) {
    return AddToElem(13 + dx + 3 * dy + 9 * dz, v);
  }
  double GetElem(int i) const { return coef[i]; }

  void multiply(double f);
  void clear();
  // Checked: an index outside 0..26 ends the program with status 1.
  double& operator()(int i);
  std::ostream& print();
};
