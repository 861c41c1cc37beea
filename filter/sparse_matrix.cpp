#include "filter/sparse_matrix.h"

#include <cmath>

#include <immintrin.h>

namespace {

// Each row's sum runs in position order, one fused multiply-add per entry.
template <bool kHardware>
__attribute__((always_inline)) inline void MultiplyRows(const Line<float>* rows, int total, const float* x, float* y) {
  for (int i = 1; i <= total; ++i) {
    const Line<float>& row = rows[i];
    const float* v = row.values.data;
    const int* c = row.columns.data;
    const int n = row.count;
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      if constexpr (kHardware) {
        sum = __builtin_fmaf(v[k], x[c[k]], sum);
      } else {
        sum = std::fmaf(v[k], x[c[k]], sum);
      }
    }
    y[i] = sum;
  }
}

__attribute__((target("fma"))) void MultiplyRowsFma(const Line<float>* rows, int total,
                                                      const float* x, float* y) {
  MultiplyRows<true>(rows, total, x, y);
}

void MultiplyRowsPortable(const Line<float>* rows, int total, const float* x, float* y) {
  MultiplyRows<false>(rows, total, x, y);
}

bool HasFma() {
  static const bool has = __builtin_cpu_supports("fma");
  return has;
}

constexpr int kChunk = 8;

// Eight rows side by side, one lane each; every lane's sum is the chain of
// fused multiply-adds its row would run alone.
template <int kWidth>
__attribute__((target("avx,fma"), always_inline)) inline void StencilAvx(
    const float* values, const int* start, int chunks, const int* offsets, int width,
    const float* x, float* y) {
  const int w = kWidth > 0 ? kWidth : width;
  for (int c = 0; c < chunks; ++c) {
    const float* v = values + static_cast<size_t>(c) * w * kChunk;
    const float* xr = x + start[c];
    __m256 sum = _mm256_setzero_ps();
    for (int k = 0; k < w; ++k)
      sum = _mm256_fmadd_ps(_mm256_loadu_ps(v + k * kChunk), _mm256_loadu_ps(xr + offsets[k]), sum);
    _mm256_storeu_ps(y + start[c], sum);
  }
}

__attribute__((target("avx,fma"))) void MultiplyStencilAvx(const float* values, const int* start,
                                                            int chunks, const int* offsets,
                                                            int width, const float* x, float* y) {
  // The inner nodes' full stencil with its loop unrolled.
  if (width == 27) {
    StencilAvx<27>(values, start, chunks, offsets, width, x, y);
  } else {
    StencilAvx<0>(values, start, chunks, offsets, width, x, y);
  }
}

void MultiplyStencilPortable(const float* values, const int* start, int chunks,
                             const int* offsets, int width, const float* x, float* y) {
  const int kWidth = width;
  for (int c = 0; c < chunks; ++c) {
    const float* v = values + static_cast<size_t>(c) * kWidth * kChunk;
    for (int lane = 0; lane < kChunk; ++lane) {
      const int r = start[c] + lane;
      float sum = 0.0f;
      for (int k = 0; k < kWidth; ++k) sum = std::fmaf(v[k * kChunk + lane], x[r + offsets[k]], sum);
      y[r] = sum;
    }
  }
}

bool HasAvxFma() {
  static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
  return has;
}

template <bool kHardware>
__attribute__((always_inline)) inline void MultiplyPacked(const int* list, const int* first,
                                                          int count, const float* values,
                                                          const int* columns, const float* x,
                                                          float* y) {
  for (int q = 0; q < count; ++q) {
    float sum = 0.0f;
    for (int k = first[q]; k < first[q + 1]; ++k) {
      if constexpr (kHardware) {
        sum = __builtin_fmaf(values[k], x[columns[k]], sum);
      } else {
        sum = std::fmaf(values[k], x[columns[k]], sum);
      }
    }
    y[list[q]] = sum;
  }
}

__attribute__((target("fma"))) void MultiplyPackedFma(const int* list, const int* first,
                                                      int count, const float* values,
                                                      const int* columns, const float* x,
                                                      float* y) {
  MultiplyPacked<true>(list, first, count, values, columns, x, y);
}

void MultiplyPackedPortable(const int* list, const int* first, int count, const float* values,
                            const int* columns, const float* x, float* y) {
  MultiplyPacked<false>(list, first, count, values, columns, x, y);
}

}  // namespace

void SparseMatrixMultiplyRows(const Line<float>* rows, int total, const float* x, float* y) {
  if (HasFma()) {
    MultiplyRowsFma(rows, total, x, y);
  } else {
    MultiplyRowsPortable(rows, total, x, y);
  }
}

void SparseMatrixMultiplyStencil(const float* values, const int* start, int chunks,
                                 const int* offsets, int width, const float* x, float* y) {
  if (HasAvxFma()) {
    MultiplyStencilAvx(values, start, chunks, offsets, width, x, y);
  } else {
    MultiplyStencilPortable(values, start, chunks, offsets, width, x, y);
  }
}

void SparseMatrixMultiplyPackedRows(const int* list, const int* first, int count,
                                    const float* values, const int* columns, const float* x,
                                    float* y) {
  if (HasFma()) {
    MultiplyPackedFma(list, first, count, values, columns, x, y);
  } else {
    MultiplyPackedPortable(list, first, count, values, columns, x, y);
  }
}
