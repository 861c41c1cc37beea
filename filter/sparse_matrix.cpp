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

constexpr int kWidth = 27;
constexpr int kChunk = 8;

// Eight rows side by side, one lane each; every lane's sum is the chain of
// fused multiply-adds its row would run alone.
__attribute__((target("avx,fma"))) void MultiplyStencilAvx(const float* values, const int* start,
                                                            int chunks, const int* offsets,
                                                            const float* x, float* y) {
  for (int c = 0; c < chunks; ++c) {
    const float* v = values + static_cast<size_t>(c) * kWidth * kChunk;
    const float* xr = x + start[c];
    __m256 sum = _mm256_setzero_ps();
    for (int k = 0; k < kWidth; ++k)
      sum = _mm256_fmadd_ps(_mm256_loadu_ps(v + k * kChunk), _mm256_loadu_ps(xr + offsets[k]), sum);
    _mm256_storeu_ps(y + start[c], sum);
  }
}

void MultiplyStencilPortable(const float* values, const int* start, int chunks,
                             const int* offsets, const float* x, float* y) {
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
__attribute__((always_inline)) inline void MultiplyListed(const Line<float>* rows, const int* list,
                                                          int count, const float* x, float* y) {
  for (int q = 0; q < count; ++q) {
    const int i = list[q];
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

__attribute__((target("fma"))) void MultiplyListedFma(const Line<float>* rows, const int* list,
                                                      int count, const float* x, float* y) {
  MultiplyListed<true>(rows, list, count, x, y);
}

void MultiplyListedPortable(const Line<float>* rows, const int* list, int count, const float* x,
                            float* y) {
  MultiplyListed<false>(rows, list, count, x, y);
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
                                 const int* offsets, const float* x, float* y) {
  if (HasAvxFma()) {
    MultiplyStencilAvx(values, start, chunks, offsets, x, y);
  } else {
    MultiplyStencilPortable(values, start, chunks, offsets, x, y);
  }
}

void SparseMatrixMultiplyListedRows(const Line<float>* rows, const int* list, int count,
                                    const float* x, float* y) {
  if (HasFma()) {
    MultiplyListedFma(rows, list, count, x, y);
  } else {
    MultiplyListedPortable(rows, list, count, x, y);
  }
}
