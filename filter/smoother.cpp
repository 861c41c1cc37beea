/*
 * Runs one Gauss-Seidel pass over float rows, in place on x, through one loop template compiled
 * twice: with fused multiply-add instructions and with the library's fmaf. A processor test, made
 * once, picks the version. Later rows read what earlier rows have just written, so the visiting
 * order changes the result.
 */
#include "filter/smoother.h"

#include <cmath>
#include <iostream>

namespace {

template <bool kHardware>
__attribute__((always_inline)) inline void Sweep(const Line<float>* rows, const int* order, int n,
                                                 const float* b, float* x) {
  for (int k = 0; k < n; ++k) {
    // order is indexed from 0 but holds row numbers that count from 1, as rows, b and x do.
    const int i = order != nullptr ? order[k] : k + 1;
    const Line<float>& row = rows[i];
    const float* v = row.values.data;
    const int* c = row.columns.data;
    const int count = row.count;
    const float d = count > 0 ? v[1] : 0.0f;
    if (d == 0.0f) {
      std::cout << "Gauss-Seidel-Error: Diagonal has zero element!\n" << i << "\n";
      continue;
    }
    float sigma = 0.0f;
    for (int m = 2; m <= count; ++m) {
      if constexpr (kHardware) {
        sigma = __builtin_fmaf(v[m], x[c[m]], sigma);
      } else {
        sigma = std::fmaf(v[m], x[c[m]], sigma);
      }
    }
    // sigma leaves out the diagonal, which sits in slot 1: b[i] 10, sigma 4 and d 2 give x[i] 3.
    const float diff = b[i] - sigma;
    x[i] = diff / d;
  }
}

__attribute__((target("fma"))) void SweepFma(const Line<float>* rows, const int* order, int n,
                                             const float* b, float* x) {
  Sweep<true>(rows, order, n, b, x);
}

void SweepPortable(const Line<float>* rows, const int* order, int n, const float* b, float* x) {
  Sweep<false>(rows, order, n, b, x);
}

bool HasFma() {
  static const bool has = __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

void GaussSeidelSweepRows(const Line<float>* rows, const int* order, int n, const float* b,
                          float* x) {
  if (HasFma()) {
    SweepFma(rows, order, n, b, x);
  } else {
    SweepPortable(rows, order, n, b, x);
  }
}
