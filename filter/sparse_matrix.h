#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/multi_array.h"

// One row's slots inside the matrix's entry block: slot 0 unused, slots
// 1 .. length usable. The matrix owns the memory; a row only looks at it.
template <class T>
class RowSlots {
 public:
  T* data = nullptr;
  int length = 0;

  T& operator[](int i) const { return data[i]; }
};

// One matrix row: entries 1 .. count, the diagonal at position 1 once it has
// been written through the diagonal paths. Its slots live in the matrix, so
// a copy of a Line looks at the same slots; rows are used in place.
template <class T>
class Line {
 public:
  RowSlots<T> values;
  RowSlots<int> columns;
  int count = 0;
  int cursor = 0;

  // Diagonal insert: the new entry goes first, the old first entry moves to
  // the end or is merged into a later entry of its column.
  int Prepend(int c, T v) {
    if (count == 0) return PutFirst(c, v);
    const int d = columns[1];
    const T w = values[1];
    for (int k = 2; k <= count; ++k) {
      if (columns[k] == d) {
        values[k] += w;
        columns[1] = c;
        values[1] = v;
        return 0;
      }
    }
    if (Full()) return Refuse(c);
    ++count;
    columns[count] = d;
    values[count] = w;
    columns[1] = c;
    values[1] = v;
    return 0;
  }

  // Diagonal accumulate.
  int PreAdd(int c, T v) {
    if (count > 0 && columns[1] == c) {
      values[1] += v;
      return 0;
    }
    return Prepend(c, v);
  }

  int Add(int c, T v) {
    for (int k = 1; k <= count; ++k) {
      if (columns[k] == c) {
        values[k] += v;
        return 0;
      }
    }
    if (Full()) return Refuse(c);
    ++count;
    columns[count] = c;
    values[count] = v;
    return 0;
  }

  // Appends without looking for an entry of the same column.
  int Append(int c, T v) {
    if (Full()) return Refuse(c);
    ++count;
    columns[count] = c;
    values[count] = v;
    return 0;
  }

  bool Full() const { return count >= values.length; }

 private:
  int PutFirst(int c, T v) {
    if (Full()) return Refuse(c);
    count = 1;
    columns[1] = c;
    values[1] = v;
    return 0;
  }
  int Refuse(int c) const {
    std::cerr << "SparseMatrix: row of width " << values.length << " is full, entry of column " << c
              << " dropped\n";
    return 1;
  }
};

// One entry of the lists that build a matrix product.
template <class T>
class SparseMatrixEntry {
 public:
  T value;
  int column;

  SparseMatrixEntry() : value(0), column(0) {}
  SparseMatrixEntry(const SparseMatrixEntry& e) = default;
  int operator=(const SparseMatrixEntry& e) {
    value = e.value;
    column = e.column;
    return 0;
  }
};

// The float product kernel; it uses the processor's fused multiply-add when
// there is one and the library's correctly rounded fmaf otherwise, so both
// give the same bits.
void SparseMatrixMultiplyRows(const Line<float>* rows, int total, const float* x, float* y);

// The same product for rows kept in the stencil form: chunk c covers rows
// start[c] .. start[c] + 7, entry k of its row r at
// values[(c * width + k) * 8 + (r - start[c])], column r + offsets[k]. Every
// row's sum runs in the position order of its Line, so the bits agree.
void SparseMatrixMultiplyStencil(const float* values, const int* start, int chunks,
                                 const int* offsets, int width, const float* x, float* y);
// Rows packed one after the other: row list[q] has the entries
// first[q] .. first[q + 1] - 1 of values and columns; summed as
// SparseMatrixMultiplyRows sums them.
void SparseMatrixMultiplyPackedRows(const int* list, const int* first, int count,
                                    const float* values, const int* columns, const float* x,
                                    float* y);
// The three kernels for two vectors at once: y0 := A x0 and y1 := A x1 in
// one pass over the rows, each product to the bits it has alone.
void SparseMatrixMultiplyRows2(const Line<float>* rows, int total, const float* x0, float* y0,
                               const float* x1, float* y1);
void SparseMatrixMultiplyStencil2(const float* values, const int* start, int chunks,
                                  const int* offsets, int width, const float* x0, float* y0,
                                  const float* x1, float* y1);
void SparseMatrixMultiplyPackedRows2(const int* list, const int* first, int count,
                                     const float* values, const int* columns, const float* x0,
                                     float* y0, const float* x1, float* y1);

// Rows of fixed width, one per grid node, all held in one contiguous block
// of width + 1 slots per row.
template <class T>
class SparseMatrix : public MultiArray<Line<T> > {
 public:
  int largestColumn = 0;

  SparseMatrix() { Clear(); }
  explicit SparseMatrix(const Array<int>& dims) {
    Clear();
    Reset(dims);
  }
  SparseMatrix(const SparseMatrix& m) : MultiArray<Line<T> >() {
    Clear();
    CopyFrom(m);
  }
  SparseMatrix& operator=(const SparseMatrix& m) {
    if (this != &m) CopyFrom(m);
    return *this;
  }
  ~SparseMatrix() { FreeEntries(); }

  // Width 3^n for an n-dimensional grid: a full 3x3x3 stencil in 3-D.
  int Reset(const Array<int>& dims) {
    int w = 1;
    for (int i = 1; i <= dims.length; ++i) w *= 3;
    return Reset(dims, w);
  }

  // 0, 1 for negative sizes or a row count beyond int, 1003 when the
  // storage cannot be had; after a failure the matrix has no rows.
  int Reset(const Array<int>& dims, int w) {
    Array<int> d(dims);  // dims may be our own
    Clear();
    long long n = 1;
    for (int i = 1; i <= d.length; ++i) {
      if (d[i] < 0 || w < 0) {
        std::cout << "SparseMatrix: negative size or width given\n";
        return 1;
      }
      n *= d[i];
      if (n > INT_MAX) {
        std::cout << "SparseMatrix: too many rows\n";
        return 1;
      }
    }
    const size_t slots = static_cast<size_t>(n) * static_cast<size_t>(w + 1);
    Line<T>* rows = new (std::nothrow) Line<T>[n + 1]();
    T* v = new (std::nothrow) T[slots > 0 ? slots : 1];
    int* c = new (std::nothrow) int[slots > 0 ? slots : 1];
    if (rows == nullptr || v == nullptr || c == nullptr) {
      delete[] rows;
      delete[] v;
      delete[] c;
      std::cout << "SparseMatrix: No memory left for " << n << " rows of width " << w << "\n";
      return 1003;
    }
    this->data = rows;
    this->length = this->capacity = static_cast<int>(n);
    this->dims = d;
    this->ndims = d.length;
    this->total = static_cast<int>(n);
    entryValues = v;
    entryColumns = c;
    width = w;
    for (int i = 1; i <= this->total; ++i) {
      const size_t base = static_cast<size_t>(i - 1) * static_cast<size_t>(w + 1);
      rows[i].values.data = v + base;
      rows[i].values.length = w;
      rows[i].columns.data = c + base;
      rows[i].columns.length = w;
    }
    return 0;
  }

  // 0, or 1 (message on standard error) for a row or column outside the
  // matrix or a full row.
  int Insert(int row, int column, const T& v) {
    DropStencil();
    if (!Valid(row, column)) return 1;
    if (column > largestColumn) largestColumn = column;
    if (row == column) return this->data[row].Prepend(column, v);
    return this->data[row].Append(column, v);
  }

  int Add(int row, int column, const T& v) {
    DropStencil();
    if (!Valid(row, column)) return 1;
    if (column > largestColumn) largestColumn = column;
    if (row == column) return this->data[row].PreAdd(column, v);
    return this->data[row].Add(column, v);
  }

  // y := A x; 1 when x is shorter than the columns or y than the rows.
  int Multiply(const MultiVector<T>& x, MultiVector<T>& y) const {
    if (x.total < largestColumn || y.total < this->total) {
      std::cerr << "SparseMatrix::Multiply: vector lengths " << x.total << " and " << y.total
                << " do not fit a matrix of " << this->total << " rows and " << largestColumn
                << " columns\n";
      return 1;
    }
    if constexpr (std::is_same<T, float>::value) {
      if (stencil.built) {
        SparseMatrixMultiplyPackedRows(stencil.rest.data(), stencil.restFirst.data(),
                                       static_cast<int>(stencil.rest.size()),
                                       stencil.restValues.data(), stencil.restColumns.data(),
                                       x.data, y.data);
        for (size_t q = 0; q < stencil.groupCount; ++q) {
          const StencilGroup& g = stencil.groups[q];
          SparseMatrixMultiplyStencil(g.values.data(), g.start.data(),
                                      static_cast<int>(g.start.size()), g.offsets, g.width,
                                      x.data, y.data);
        }
      } else {
        SparseMatrixMultiplyRows(this->data, this->total, x.data, y.data);
      }
    } else {
      for (int i = 1; i <= this->total; ++i) {
        const Line<T>& row = this->data[i];
        T sum = T(0);
        for (int k = 1; k <= row.count; ++k) sum = std::fma(row.values[k], x[row.columns[k]], sum);
        y[i] = sum;
      }
    }
    return 0;
  }

  // y0 := A x0 and y1 := A x1 with one reading of the matrix, the bits of
  // two Multiply calls; the outputs must not be inputs. 1 when a vector
  // does not fit.
  int MultiplyBoth(const MultiVector<T>& x0, MultiVector<T>& y0, const MultiVector<T>& x1,
                   MultiVector<T>& y1) const {
    if (x0.total < largestColumn || x1.total < largestColumn || y0.total < this->total ||
        y1.total < this->total) {
      std::cerr << "SparseMatrix::MultiplyBoth: vector lengths " << x0.total << ", " << y0.total
                << ", " << x1.total << " and " << y1.total << " do not fit a matrix of "
                << this->total << " rows and " << largestColumn << " columns\n";
      return 1;
    }
    if constexpr (std::is_same<T, float>::value) {
      if (stencil.built) {
        SparseMatrixMultiplyPackedRows2(stencil.rest.data(), stencil.restFirst.data(),
                                        static_cast<int>(stencil.rest.size()),
                                        stencil.restValues.data(), stencil.restColumns.data(),
                                        x0.data, y0.data, x1.data, y1.data);
        for (size_t q = 0; q < stencil.groupCount; ++q) {
          const StencilGroup& g = stencil.groups[q];
          SparseMatrixMultiplyStencil2(g.values.data(), g.start.data(),
                                       static_cast<int>(g.start.size()), g.offsets, g.width,
                                       x0.data, y0.data, x1.data, y1.data);
        }
      } else {
        SparseMatrixMultiplyRows2(this->data, this->total, x0.data, y0.data, x1.data, y1.data);
      }
      return 0;
    } else {
      Multiply(x0, y0);
      return Multiply(x1, y1);
    }
  }

  // y := A^T x; 1 when x is shorter than the rows or y than the columns.
  int MultiplyTransposed(const MultiVector<T>& x, MultiVector<T>& y) const {
    if (x.total < this->total || y.total < largestColumn) {
      std::cerr << "SparseMatrix::MultiplyTransposed: vector lengths " << x.total << " and "
                << y.total << " do not fit a matrix of " << this->total << " rows and "
                << largestColumn << " columns\n";
      return 1;
    }
    y.SetZero();
    for (int i = 1; i <= this->total; ++i) {
      Line<T>& row = this->data[i];
      const T xi = x[i];
      for (row.cursor = 1; row.cursor <= row.count; ++row.cursor) {
        const T p = row.values[row.cursor] * xi;
        y.data[row.columns[row.cursor]] += p;
      }
    }
    return 0;
  }

  // Frees the entries; the rows and dims stay, and Reset must come before
  // the matrix is filled again.
  int Delete() {
    stencil = Stencil();
    FreeEntries();
    for (int i = 1; i <= this->total; ++i) {
      Line<T>& row = this->data[i];
      row.values = RowSlots<T>();
      row.columns = RowSlots<int>();
      row.count = 0;
      row.cursor = 0;
    }
    return 0;
  }

  // Every row without entries, the storage kept.
  void Empty() {
    DropStencil();
    for (int i = 1; i <= this->total; ++i) this->data[i].count = 0;
    largestColumn = 0;
  }

  int Width() const { return width; }

  // Keeps a copy of the float rows in chunks of 8 consecutive rows that
  // share one layout (the same columns relative to the row, in the same
  // order: the inner nodes of a grid, the inner nodes of a face), entry by
  // entry, without columns; Multiply then reads about half the bytes for
  // them and gives the same bits. Build it after the last write through the
  // rows: a write through a Line does not reach the copy. The matrix's own
  // writing operations drop it. Returns the number of rows covered.
  int BuildStencil() {
    DropStencil();
    if constexpr (!std::is_same<T, float>::value) {
      return 0;
    } else {
      const int n = this->total;
      auto same = [&](int i, int j) {
        const Line<T>& a = this->data[i];
        const Line<T>& b = this->data[j];
        if (a.count != b.count) return false;
        for (int k = 1; k <= a.count; ++k)
          if (a.columns[k] - i != b.columns[k] - j) return false;
        return true;
      };
      int covered = 0;
      try {
        for (int i = 1; i <= n;) {
          int end = i + 1;
          const int w = this->data[i].count;
          if (w >= 1 && w <= kStencilWidth)
            while (end <= n && same(i, end)) ++end;
          if (end - i < kStencilChunk) {
            for (; i < end; ++i) stencil.rest.push_back(i);
            continue;
          }
          StencilGroup* g = nullptr;
          for (size_t q = 0; q < stencil.groupCount; ++q) {
            StencilGroup& h = stencil.groups[q];
            if (h.width == w && same(h.model, i)) g = &h;
          }
          if (g == nullptr) {
            if (stencil.groupCount >= kStencilGroups) {
              for (; i < end; ++i) stencil.rest.push_back(i);
              continue;
            }
            if (stencil.groupCount == stencil.groups.size()) stencil.groups.emplace_back();
            g = &stencil.groups[stencil.groupCount++];
            g->start.clear();
            g->width = w;
            g->model = i;
            for (int k = 1; k <= w; ++k) g->offsets[k - 1] = this->data[i].columns[k] - i;
          }
          // The last chunk of a run may overlap the one before; its rows
          // are then computed twice, to the same values.
          for (int c = i;; c += kStencilChunk) {
            if (c + kStencilChunk > end) c = end - kStencilChunk;
            g->start.push_back(c);
            if (c + kStencilChunk >= end) break;
          }
          covered += end - i;
          i = end;
        }
        for (size_t q = 0; q < stencil.groupCount; ++q) {
          StencilGroup& g = stencil.groups[q];
          const size_t chunk = static_cast<size_t>(g.width) * kStencilChunk;
          // Storage of an earlier copy is reused as it stands: every value
          // read is written below.
          if (g.values.size() < g.start.size() * chunk) g.values.resize(g.start.size() * chunk);
          for (size_t c = 0; c < g.start.size(); ++c) {
            float* v = g.values.data() + c * chunk;
            for (int lane = 0; lane < kStencilChunk; ++lane) {
              const Line<T>& row = this->data[g.start[c] + lane];
              for (int k = 1; k <= g.width; ++k) v[(k - 1) * kStencilChunk + lane] = row.values[k];
            }
          }
        }
        // The other rows packed, so that they stream too.
        for (const int i : stencil.rest) {
          const Line<T>& row = this->data[i];
          stencil.restFirst.push_back(static_cast<int>(stencil.restValues.size()));
          for (int k = 1; k <= row.count; ++k) {
            stencil.restValues.push_back(row.values[k]);
            stencil.restColumns.push_back(row.columns[k]);
          }
        }
        stencil.restFirst.push_back(static_cast<int>(stencil.restValues.size()));
      } catch (const std::bad_alloc&) {
        DropStencil();  // the rows serve alone
        return 0;
      }
      stencil.built = true;
      return covered;
    }
  }

  // The copy no longer stands for the rows; its storage is kept for the
  // next one.
  void DropStencil() {
    stencil.built = false;
    for (size_t q = 0; q < stencil.groupCount; ++q) stencil.groups[q].start.clear();
    stencil.groupCount = 0;
    stencil.rest.clear();
    stencil.restFirst.clear();
    stencil.restValues.clear();
    stencil.restColumns.clear();
  }

  bool HasStencil() const { return stencil.built; }

  // Exchanges rows, entries and shape with m, without copying an entry.
  void Swap(SparseMatrix& m) {
    std::swap(this->data, m.data);
    std::swap(this->length, m.length);
    std::swap(this->capacity, m.capacity);
    std::swap(this->dims.data, m.dims.data);
    std::swap(this->dims.length, m.dims.length);
    std::swap(this->dims.capacity, m.dims.capacity);
    std::swap(this->ndims, m.ndims);
    std::swap(this->total, m.total);
    std::swap(largestColumn, m.largestColumn);
    std::swap(entryValues, m.entryValues);
    std::swap(entryColumns, m.entryColumns);
    std::swap(width, m.width);
    std::swap(stencil, m.stencil);
  }

 private:
  static constexpr int kStencilWidth = 27;
  static constexpr int kStencilChunk = 8;
  static constexpr size_t kStencilGroups = 64;
  struct StencilGroup {
    int width = 0;
    int model = 0;  // a row of this layout
    int offsets[kStencilWidth] = {};
    std::vector<int> start;  // first row of each chunk
    std::vector<float> values;
  };
  struct Stencil {
    bool built = false;
    size_t groupCount = 0;  // groups in use; the ones after wait for reuse
    std::vector<StencilGroup> groups;
    std::vector<int> rest;  // rows outside every chunk, packed:
    std::vector<int> restFirst;
    std::vector<float> restValues;
    std::vector<int> restColumns;
  };

  T* entryValues = nullptr;
  int* entryColumns = nullptr;
  int width = 0;
  Stencil stencil;

  bool Valid(int row, int column) const {
    if (row >= 1 && row <= this->total && column >= 1) return true;
    std::cerr << "SparseMatrix: entry (" << row << ", " << column << ") outside a matrix of "
              << this->total << " rows\n";
    return false;
  }

  void FreeEntries() {
    delete[] entryValues;
    delete[] entryColumns;
    entryValues = nullptr;
    entryColumns = nullptr;
  }

  // No rows, no dims, no entries.
  void Clear() {
    stencil = Stencil();
    FreeEntries();
    Array<Line<T> >::Delete();
    this->dims.Reset(0);
    this->ndims = 0;
    this->total = 0;
    largestColumn = 0;
    width = 0;
  }

  void CopyFrom(const SparseMatrix& m) {
    if (m.entryValues == nullptr) {
      // Never reset, or deleted: same shape, no entries.
      Clear();
      Line<T>* rows = new (std::nothrow) Line<T>[m.total + 1]();
      if (rows == nullptr) return;
      this->data = rows;
      this->length = this->capacity = m.total;
      this->dims = m.dims;
      this->ndims = m.ndims;
      this->total = m.total;
      largestColumn = m.largestColumn;
      return;
    }
    if (Reset(m.dims, m.width) != 0) return;
    for (int i = 1; i <= this->total; ++i) {
      Line<T>& to = this->data[i];
      const Line<T>& from = m.data[i];
      to.count = from.count;
      to.cursor = from.cursor;
      for (int k = 1; k <= from.count; ++k) {
        to.values[k] = from.values[k];
        to.columns[k] = from.columns[k];
      }
    }
    largestColumn = m.largestColumn;
  }
};
