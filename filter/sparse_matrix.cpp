#include "filter/sparse_matrix.h"

#include <cmath>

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

}  // namespace

void SparseMatrixMultiplyRows(const Line<float>* rows, int total, const float* x, float* y) {
  if (HasFma()) {
    MultiplyRowsFma(rows, total, x, y);
  } else {
    MultiplyRowsPortable(rows, total, x, y);
  }
}
