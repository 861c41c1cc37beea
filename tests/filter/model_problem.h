#pragma once

#include <vector>

#include "core/multi_array.h"
#include "filter/sparse_matrix.h"

// I + tau * L on an nx x ny x nz grid, L the 27-point graph Laplacian:
// -1 to every neighbour, the diagonal the number of neighbours.
inline void ModelProblem(int nx, int ny, int nz, float tau, SparseMatrix<float>& A) {
  Array<int> d(3);
  d[1] = nx;
  d[2] = ny;
  d[3] = nz;
  A.Reset(d);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int i = x + nx * (y + ny * z) + 1;
        int neighbours = 0;
        A.Insert(i, i, 1.0f);
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int X = x + dx, Y = y + dy, Z = z + dz;
              if ((dx == 0 && dy == 0 && dz == 0) || X < 0 || Y < 0 || Z < 0 || X >= nx ||
                  Y >= ny || Z >= nz)
                continue;
              A.Insert(i, X + nx * (Y + ny * Z) + 1, -tau);
              ++neighbours;
            }
        A.data[i].values[1] = 1.0f + tau * neighbours;
      }
}

// A 1-D matrix from a dense row-major table; the diagonal (even 0) goes in first.
inline void DenseToSparse(int n, const std::vector<float>& a, SparseMatrix<float>& A) {
  Array<int> d(1);
  d[1] = n;
  A.Reset(d, n);
  for (int i = 1; i <= n; ++i) {
    A.Insert(i, i, a[(i - 1) * n + (i - 1)]);
    for (int j = 1; j <= n; ++j)
      if (j != i && a[(i - 1) * n + (j - 1)] != 0.0f) A.Insert(i, j, a[(i - 1) * n + (j - 1)]);
  }
}

inline SparseMatrix<float> FromDense(int n, std::vector<float> a) {
  SparseMatrix<float> A;
  DenseToSparse(n, a, A);
  return A;
}

// A 1-D vector of the given values.
inline MultiVector<float> Vec(std::vector<float> v) {
  MultiVector<float> x(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) x[static_cast<int>(i) + 1] = v[i];
  return x;
}

// The matrix as a dense row-major table of doubles.
inline std::vector<double> Dense(const SparseMatrix<float>& A, int columns) {
  std::vector<double> m(static_cast<size_t>(A.total) * columns, 0.0);
  for (int i = 1; i <= A.total; ++i)
    for (int k = 1; k <= A.data[i].count; ++k)
      m[static_cast<size_t>(i - 1) * columns + A.data[i].columns[k] - 1] += A.data[i].values[k];
  return m;
}

inline MultiVector<float> Filled(const Array<int>& dims, float v) {
  MultiVector<float> x(dims);
  for (int i = 1; i <= x.total; ++i) x[i] = v;
  return x;
}
