#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

// Growable array indexed from 1; slot 0 is allocated but never part of the
// contents. Accesses are unchecked: the numeric loops run through them.
//
// An array may borrow its storage (Borrow) instead of owning a heap block;
// its capacity is then kBorrowed, and anything that resizes it moves the
// contents to a block of its own.
template <class T>
class Array {
 public:
  static constexpr int kBorrowed = -1;

  T* data = nullptr;
  int length = 0;
  int capacity = 0;

  Array() = default;
  explicit Array(int n) { Reset(n); }
  Array(const Array& a) {
    Reset(a.length);
    for (int i = 1; i <= length; ++i) data[i] = a.data[i];
  }
  ~Array() { Delete(); }

  int Delete() {
    if (capacity != kBorrowed) delete[] data;
    data = nullptr;
    length = 0;
    capacity = 0;
    return 0;
  }

  int Reset(int n) {
    if (n < 0) {
      std::printf("Array::Reset: Cannot reset to negative length!\n");
      std::exit(1);
    }
    if (capacity != kBorrowed) delete[] data;
    data = new T[n + 1]();
    length = n;
    capacity = n;
    return 0;
  }

  // Uses `storage`, n + 1 elements that outlive the array, in place of a
  // heap block; the contents are the storage's elements 1..n.
  void Borrow(T* storage, int n) {
    if (capacity != kBorrowed) delete[] data;
    data = storage;
    length = n;
    capacity = kBorrowed;
  }

  Array& operator=(const Array& a) {
    if (this == &a) return *this;
    if (length != a.length) Reset(a.length);
    for (int i = 1; i <= length; ++i) data[i] = a.data[i];
    return *this;
  }

  T& operator[](int i) const { return data[i]; }
  T& GetElement(int i) const { return data[i]; }

  int SetElement(int i, const T& v) {
    if (i > capacity && (capacity != kBorrowed || i > length)) {
      // v may be one of our own elements: keep it before the storage goes.
      const T keep = v;
      ExtendTo(static_cast<int>(i * 1.41421));
      if (i > length) length = i;
      data[i] = keep;
      return 0;
    }
    if (i > length) length = i;
    data[i] = v;
    return 0;
  }

  int ExtendTo(int n) {
    if (n < capacity) {
      std::printf("Array::ExtendTo: Cannot extend to smaller length! Use ShrinkTo(...)!\n");
      std::exit(1);
    }
    T* fresh = new T[n + 1]();
    for (int i = 1; i <= length; ++i) fresh[i] = data[i];
    if (capacity != kBorrowed) delete[] data;
    data = fresh;
    capacity = n;
    return 0;
  }

  int Multiply(const T& c) {
    for (int i = 1; i <= length; ++i) data[i] = data[i] * c;
    return 0;
  }
  int SetZero() {
    for (int i = 1; i <= length; ++i) data[i] = T(0);
    return 0;
  }
  int SetOne() {
    for (int i = 1; i <= length; ++i) data[i] = T(1);
    return 0;
  }
  int Add(int i, const T& v) { return SetElement(i, data[i] + v); }
};

inline std::ostream& operator<<(std::ostream& os, const Array<int>& a) {
  os << a.length << '\n';
  for (int i = 1; i <= a.length; ++i) os << a[i] << ' ';
  os << '\n';
  return os;
}

// Mathematical vector; positions, sizes and spacings hold x, y, z at 1, 2, 3.
template <class T>
class Vector : public Array<T> {
 public:
  Vector() = default;
  explicit Vector(const int& n) { this->Reset(n); }

  Vector operator+(const Vector& b) const {
    Vector r(this->length);
    for (int i = 1; i <= this->length; ++i) r[i] = (*this)[i] + b[i];
    return r;
  }
  Vector operator-(const Vector& b) const {
    Vector r(this->length);
    for (int i = 1; i <= this->length; ++i) r[i] = (*this)[i] - b[i];
    return r;
  }
  T operator*(const Vector& b) const {
    T sum = T(0);
    for (int i = 1; i <= this->length; ++i) sum += (*this)[i] * b[i];
    return sum;
  }
};

template <class T>
Vector<T> operator*(const T& s, const Vector<T>& v) {
  Vector<T> r;
  for (int i = 1; i <= v.length; ++i) r.SetElement(i, s * v[i]);
  return r;
}

template <class T>
double Norm(const Vector<T>& v) {
  return std::sqrt(static_cast<double>(v * v));
}

// Always three components; its one caller scales a voxel position.
inline Vector<double> ComponentMultiply(const Vector<double>& a, const Vector<int>& b) {
  Vector<double> r(3);
  int n = a.length < b.length ? a.length : b.length;
  if (n > 3) n = 3;
  for (int i = 1; i <= n; ++i) r[i] = a[i] * b[i];
  return r;
}

template <class T>
std::ostream& operator<<(std::ostream& os, const Vector<T>& v) {
  for (int i = 1; i <= v.length; ++i) os << i << ':' << v[i] << '\n';
  return os;
}
