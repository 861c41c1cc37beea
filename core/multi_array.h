/*
 * Keeps a grid as one flat run of values plus its extents, and converts between positions and flat
 * indices. Reset sets dims, ndims and total together and sizes the base array to match; the loops
 * over the values rely on that agreement. A traversal starts with InitPosition and repeats one of
 * the stepping methods until it returns 0. MultiVector adds elementwise arithmetic, which checks
 * no shapes, so both operands must have the same dims.
 */
#pragma once

#include <cmath>

#include "core/array.h"

// The values of a grid of any dimension in one 1-based array, the first
// position component varying fastest.
template <class T>
class MultiArray : public Array<T> {
 public:
  Array<int> dims;
  int ndims = 0;
  int total = 0;

  // Empty: no dimensions and no values, so copies of it stay empty.
  MultiArray() {
    Array<T>::Reset(0);
    dims.Reset(0);
  }
  MultiArray(const MultiArray& m) : Array<T>() { *this = m; }

  int Reset(const Array<int>& d) {
    Array<int> copy(d);  // d may be our own dims
    ndims = copy.length;
    dims = copy;
    // Without dimensions the product below would stay 1, so the empty grid gets its 0 here;
    // extents 4 and 3 give 12.
    total = ndims > 0 ? 1 : 0;
    for (int i = 1; i <= ndims; ++i) total *= dims[i];
    Array<T>::Reset(total);
    return 0;
  }
  int Reset(int n) {
    Array<int> d(1);
    d[1] = n;
    return Reset(d);
  }

  MultiArray& operator=(const MultiArray& m) {
    // Reset runs before the values are copied, so a self-assignment must leave here or it would
    // read from the array just reset.
    if (this == &m) return *this;
    Reset(m.dims);
    for (int i = 1; i <= m.total; ++i) this->data[i] = m.data[i];
    return *this;
  }

  int SetZero() {
    for (int i = 1; i <= total; ++i) this->data[i] = T(0);
    return 0;
  }
  // The old value is read before SetElement is called, so i must already lie within the array.
  int Add(int i, const T& v) { return this->SetElement(i, this->data[i] + v); }

  T& Get(int i) const { return this->data[i]; }
  T& operator[](int i) const { return this->data[i]; }
  T& operator[](const Array<int>& p) const { return this->data[Index(p)]; }

  int Index(const Array<int>& p) const {
    int k = p[ndims];
    // Works from the slowest component down. With dims (4, 3), position (2, 3) starts at k = 3 and
    // becomes (3 - 1) * 4 + 2 = 10.
    for (int i = ndims - 1; i >= 1; --i) k = (k - 1) * dims[i] + p[i];
    return k;
  }

  // Inverse of Index for k in 1..total. With dims (4, 3), k = 10 gives p[1] = 9 % 4 + 1 = 2, then
  // k = (10 - 2) / 4 + 1 = 3, which is p[2].
  Array<int> Position(int k) const {
    Array<int> p(ndims);
    for (int i = 1; i <= ndims - 1; ++i) {
      p[i] = (k - 1) % dims[i] + 1;
      k = (k - p[i]) / dims[i] + 1;
    }
    p[ndims] = k;
    return p;
  }

  // Sets the first position itself, so a do-while loop around the stepping call visits it too. The
  // caller sizes p beforehand, one entry per dimension.
  int InitPosition(Array<int>& p) const {
    for (int i = 1; i <= p.length; ++i) p[i] = 1;
    return 0;
  }

  // Odometer with the last component fastest.
  int NextPosition(Array<int>& p) const {
    // With dims (2, 3) the order is (1,1), (1,2), (1,3), (2,1) and so on, which is not storage
    // order. At the last position p stays unchanged and 0 is returned.
    for (int i = ndims; i >= 1; --i) {
      if (p[i] != dims[i]) {
        p[i] += 1;
        for (int j = i + 1; j <= ndims; ++j) p[j] = 1;
        return 1;
      }
    }
    return 0;
  }

  // Strided, first component fastest; the last position of every dimension
  // is always visited.
  int NextPosition(Array<int>& p, Array<int>& step) const {
    for (int i = 1; i <= ndims; ++i) {
      if (p[i] != dims[i]) {
        // Clamping brings in the end point: extent 6 with step 3 visits 1, 4, 6. Steps must be
        // positive, or p never reaches dims.
        p[i] = p[i] + step[i] > dims[i] ? dims[i] : p[i] + step[i];
        for (int j = 1; j < i; ++j) p[j] = 1;
        return 1;
      }
    }
    return 0;
  }

  int NextPosition2(Array<int>& p) const {
    for (int i = 1; i <= ndims; ++i) {
      if (p[i] != dims[i]) {
        // Step of two that still ends on the extent: 1, 3, 5, 6 for extent 6 and 1, 3, 5 for
        // extent 5.
        p[i] = p[i] > dims[i] - 2 ? p[i] + 1 : p[i] + 2;
        for (int j = 1; j < i; ++j) p[j] = 1;
        return 1;
      }
    }
    return 0;
  }
};

// Grid vector with arithmetic; images travel to the solver as MultiVector<float>.
template <class T>
class MultiVector : public MultiArray<T> {
 public:
  MultiVector() = default;
  explicit MultiVector(int n) { this->Reset(n); }
  explicit MultiVector(const Array<int>& d) { this->Reset(d); }

  MultiVector operator+(const MultiVector& b) const {
    MultiVector r(this->dims);
    for (int i = 1; i <= this->total; ++i) r.data[i] = this->data[i] + b.data[i];
    return r;
  }
  MultiVector operator-(const MultiVector& b) const {
    MultiVector r(this->dims);
    for (int i = 1; i <= this->total; ++i) r.data[i] = this->data[i] - b.data[i];
    return r;
  }
  MultiVector operator+=(const MultiVector& b) {
    for (int i = 1; i <= this->total; ++i) this->data[i] += b.data[i];
    return *this;
  }
  MultiVector operator-=(const MultiVector& b) {
    for (int i = 1; i <= this->total; ++i) this->data[i] -= b.data[i];
    return *this;
  }
  T operator*(const MultiVector& b) const {
    T sum = T(0);
    for (int i = 1; i <= this->total; ++i) sum += this->data[i] * b.data[i];
    return sum;
  }
};

// T is deduced from both arguments, so the scalar must have exactly the element type: 2.0f, not
// 2.0, for a MultiVector<float>.
template <class T>
MultiVector<T> operator*(const T& s, const MultiVector<T>& v) {
  MultiVector<T> r(v.dims);
  for (int i = 1; i <= v.total; ++i) r.data[i] = s * v.data[i];
  return r;
}

template <class T>
T Norm(const MultiVector<T>& v) {
  T sum = T(0);
  for (int i = 1; i <= v.total; ++i) sum += v.data[i] * v.data[i];
  return std::sqrt(sum);
}
