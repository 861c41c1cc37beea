/*
 * Multiplies a sparse float matrix by one or two vectors, from three storage layouts: linked rows,
 * chunks of eight rows sharing column offsets, and packed rows named by a list. Each entry point
 * wraps its vectors in pointer arrays and calls a dispatcher, which tests the processor and picks
 * a hardware or a portable version of the same arithmetic. Both versions add the terms of a row in
 * the same order with fused steps. Results go straight into y while later rows still read x, so
 * the two must not overlap.
 */
#include "filter/sparse_matrix.h"

#include <cmath>

#include <immintrin.h>

namespace {

// The builtin can become a single instruction only inside a function compiled for fma, so this has
// to be inlined into its caller.
template <bool kHardware>
__attribute__((always_inline)) inline float Fma(float a, float b, float c) {
  if constexpr (kHardware) {
    return __builtin_fmaf(a, b, c);
  } else {
    return std::fmaf(a, b, c);
  }
}

// Each row's sum runs in position order, one fused multiply-add per entry;
// with N vectors every one has its own sum, in the same order.
template <int N, bool kHardware>
__attribute__((always_inline)) inline void MultiplyRows(const Line<float>* rows, int total,
                                                        const float* const* x, float* const* y) {
  for (int i = 1; i <= total; ++i) {
    const Line<float>& row = rows[i];
    const float* v = row.values.data;
    const int* c = row.columns.data;
    const int n = row.count;
    float sum[N];
    for (int q = 0; q < N; ++q) sum[q] = 0.0f;
    for (int k = 1; k <= n; ++k)
      for (int q = 0; q < N; ++q) sum[q] = Fma<kHardware>(v[k], x[q][c[k]], sum[q]);
    // A row with no entries still writes 0, so y needs no clearing beforehand.
    for (int q = 0; q < N; ++q) y[q][i] = sum[q];
  }
}

// The target attribute lets the compiler use fma instructions anywhere in this body, so it may run
// only after HasFma() has returned true.
template <int N>
__attribute__((target("fma"))) void MultiplyRowsFma(const Line<float>* rows, int total,
                                                      const float* const* x, float* const* y) {
  MultiplyRows<N, true>(rows, total, x, y);
}

template <int N>
void MultiplyRowsPortable(const Line<float>* rows, int total, const float* const* x,
                          float* const* y) {
  MultiplyRows<N, false>(rows, total, x, y);
}

bool HasFma() {
  static const bool has = __builtin_cpu_supports("fma");
  return has;
}

// Equals the number of floats in a 256-bit register. The intrinsics below fix that width, so this
// value cannot be changed alone.
constexpr int kChunk = 8;

// Eight rows side by side, one lane each; every lane's sum is the chain of
// fused multiply-adds its row would run alone.
template <int N, int kWidth>
__attribute__((target("avx,fma"), always_inline)) inline void StencilAvx(
    const float* values, const int* start, int chunks, const int* offsets, int width,
    const float* const* x, float* const* y) {
  // A positive kWidth makes the loop bound a compile-time constant; 0 means the width is known
  // only at run time.
  const int w = kWidth > 0 ? kWidth : width;
  for (int c = 0; c < chunks; ++c) {
    // Chunks lie back to back, each with w groups of eight values: at width 27, chunk 2 starts at
    // 2 * 27 * 8 = 432. The cast comes first so that the product is not computed in int.
    const float* v = values + static_cast<size_t>(c) * w * kChunk;
    __m256 sum[N];
    for (int q = 0; q < N; ++q) sum[q] = _mm256_setzero_ps();
    for (int k = 0; k < w; ++k) {
      // Group k holds the k-th coefficient of all eight rows, one per lane.
      const __m256 a = _mm256_loadu_ps(v + k * kChunk);
      // The eight rows are consecutive, so one offset serves them all: with start 10 and offset
      // -1, rows 10 to 17 read x[9] to x[16]. Both ends of that range must lie within x. The
      // unaligned load is needed because start plus offset can be any index.
      for (int q = 0; q < N; ++q)
        sum[q] = _mm256_fmadd_ps(a, _mm256_loadu_ps(x[q] + start[c] + offsets[k]), sum[q]);
    }
    for (int q = 0; q < N; ++q) _mm256_storeu_ps(y[q] + start[c], sum[q]);
  }
}

template <int N>
__attribute__((target("avx,fma"))) void MultiplyStencilAvx(const float* values, const int* start,
                                                            int chunks, const int* offsets,
                                                            int width, const float* const* x,
                                                            float* const* y) {
  // The inner nodes' full stencil with its loop unrolled.
  if (width == 27) {
    // Both branches compute the same sums; only this one gives the compiler a constant width.
    StencilAvx<N, 27>(values, start, chunks, offsets, width, x, y);
  } else {
    StencilAvx<N, 0>(values, start, chunks, offsets, width, x, y);
  }
}

template <int N>
void MultiplyStencilPortable(const float* values, const int* start, int chunks,
                             const int* offsets, int width, const float* const* x,
                             float* const* y) {
  for (int c = 0; c < chunks; ++c) {
    const float* v = values + static_cast<size_t>(c) * width * kChunk;
    for (int lane = 0; lane < kChunk; ++lane) {
      // Lane is the row's place in the chunk, so its coefficients lie kChunk apart: lane 3 uses
      // v[3], v[11], v[19] and so on.
      const int r = start[c] + lane;
      for (int q = 0; q < N; ++q) {
        float sum = 0.0f;
        for (int k = 0; k < width; ++k)
          sum = std::fmaf(v[k * kChunk + lane], x[q][r + offsets[k]], sum);
        y[q][r] = sum;
      }
    }
  }
}

bool HasAvxFma() {
  // Both features are needed, since the chunk kernel mixes 256-bit loads and stores with fused
  // multiply-adds. The static keeps the answer after the first call.
  static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
  return has;
}

template <int N, bool kHardware>
__attribute__((always_inline)) inline void MultiplyPacked(const int* list, const int* first,
                                                          int count, const float* values,
                                                          const int* columns,
                                                          const float* const* x,
                                                          float* const* y) {
  for (int r = 0; r < count; ++r) {
    float sum[N];
    for (int q = 0; q < N; ++q) sum[q] = 0.0f;
    // first needs count + 1 elements, as each row ends where the next begins: with 0, 3, 5, row 0
    // takes entries 0 to 2 and row 1 takes 3 and 4. Two equal neighbours mean an empty row, whose
    // result is 0.
    for (int k = first[r]; k < first[r + 1]; ++k)
      for (int q = 0; q < N; ++q) sum[q] = Fma<kHardware>(values[k], x[q][columns[k]], sum[q]);
    // list[r] is the row's place in y. Places not listed stay untouched, so other kernels can fill
    // them.
    for (int q = 0; q < N; ++q) y[q][list[r]] = sum[q];
  }
}

template <int N>
__attribute__((target("fma"))) void MultiplyPackedFma(const int* list, const int* first,
                                                      int count, const float* values,
                                                      const int* columns, const float* const* x,
                                                      float* const* y) {
  MultiplyPacked<N, true>(list, first, count, values, columns, x, y);
}

template <int N>
void MultiplyPackedPortable(const int* list, const int* first, int count, const float* values,
                            const int* columns, const float* const* x, float* const* y) {
  MultiplyPacked<N, false>(list, first, count, values, columns, x, y);
}

template <int N>
void Rows(const Line<float>* rows, int total, const float* const* x, float* const* y) {
  if (HasFma()) {
    MultiplyRowsFma<N>(rows, total, x, y);
  } else {
    MultiplyRowsPortable<N>(rows, total, x, y);
  }
}

template <int N>
void Stencil(const float* values, const int* start, int chunks, const int* offsets, int width,
             const float* const* x, float* const* y) {
  // The choice is made per call, outside the loops, so the kernels themselves carry no processor
  // test.
  if (HasAvxFma()) {
    MultiplyStencilAvx<N>(values, start, chunks, offsets, width, x, y);
  } else {
    MultiplyStencilPortable<N>(values, start, chunks, offsets, width, x, y);
  }
}

template <int N>
void Packed(const int* list, const int* first, int count, const float* values,
            const int* columns, const float* const* x, float* const* y) {
  if (HasFma()) {
    MultiplyPackedFma<N>(list, first, count, values, columns, x, y);
  } else {
    MultiplyPackedPortable<N>(list, first, count, values, columns, x, y);
  }
}

}  // namespace

void SparseMatrixMultiplyRows(const Line<float>* rows, int total, const float* x, float* y) {
  // The address of the single pointer serves as an array of one, which lets the one-vector and
  // two-vector forms share a kernel.
  Rows<1>(rows, total, &x, &y);
}

void SparseMatrixMultiplyRows2(const Line<float>* rows, int total, const float* x0, float* y0,
                               const float* x1, float* y1) {
  // One pass over the matrix serves both vectors, so its values and columns are walked once
  // instead of twice. Each result equals that of a separate call, provided neither output overlaps
  // an input or the other output.
  const float* x[2] = {x0, x1};
  float* y[2] = {y0, y1};
  Rows<2>(rows, total, x, y);
}

void SparseMatrixMultiplyStencil(const float* values, const int* start, int chunks,
                                 const int* offsets, int width, const float* x, float* y) {
  Stencil<1>(values, start, chunks, offsets, width, &x, &y);
}

void SparseMatrixMultiplyStencil2(const float* values, const int* start, int chunks,
                                  const int* offsets, int width, const float* x0, float* y0,
                                  const float* x1, float* y1) {
  // Both vectors share start and offsets, so they must use the same node numbering.
  const float* x[2] = {x0, x1};
  float* y[2] = {y0, y1};
  Stencil<2>(values, start, chunks, offsets, width, x, y);
}

void SparseMatrixMultiplyPackedRows(const int* list, const int* first, int count,
                                    const float* values, const int* columns, const float* x,
                                    float* y) {
  Packed<1>(list, first, count, values, columns, &x, &y);
}

void SparseMatrixMultiplyPackedRows2(const int* list, const int* first, int count,
                                     const float* values, const int* columns, const float* x0,
                                     float* y0, const float* x1, float* y1) {
  // The order here must match y below: entry q of x produces entry q of y.
  const float* x[2] = {x0, x1};
  float* y[2] = {y0, y1};
  Packed<2>(list, first, count, values, columns, x, y);
}
