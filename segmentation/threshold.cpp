#include "segmentation/threshold.h"

#include <algorithm>
#include <iostream>
#include <new>

#include "segmentation/interpolation.h"

namespace {

// Below this a class weight counts as empty and the class means are taken
// from the counts again.
const double kWeightFloor = 1e-11;

bool Is3D(const DataCube* c) {
  return c != nullptr && c->dim == 3 && c->size.length >= 3 && c->data != nullptr;
}

// Histogram index of a voxel; NaN and values below 0 fall into the first
// index, values above 1 into the last.
inline int BinIndex(float v, int bins) {
  const float scaled = v * bins;
  if (!(scaled >= 0)) return 0;
  if (scaled >= bins) return bins;
  return static_cast<int>(scaled);
}

}  // namespace

int threshold::EmptyCallBackFunction(int) { return 0; }

void threshold::InitFields(DataCube* c) {
  cube = c;
  window.Reset(3);
  size.Reset(3);
  start.Reset(3);
  for (int i = 1; i <= 3; ++i) {
    window[i] = 6;
    if (c != nullptr && i <= c->size.length) size[i] = c->size[i];
    if (c != nullptr && i <= c->start.length) start[i] = c->start[i];
  }
  otsuCube = c != nullptr ? new DataCube(*c) : nullptr;
}

threshold::threshold(DataCube* c, int (*cb)(int)) : callback(cb) { InitFields(c); }

threshold::threshold(DataCube* c) : threshold(c, &threshold::EmptyCallBackFunction) {}

threshold::threshold(Vector<int> w, DataCube* c, int b, double lower, double upper,
                     double minVar)
    : callback(&threshold::EmptyCallBackFunction),
      minVariance(minVar),
      lowerLimit(lower),
      upperLimit(upper),
      bins(b) {
  InitFields(c);
  for (int i = 1; i <= 3; ++i) window[i] = i <= w.length ? w[i] : 0;
}

threshold::~threshold() { delete otsuCube; }

int threshold::CheckField() {
  if (!Is3D(cube)) {
    std::cerr << "threshold: the Otsu threshold needs a 3-D cube\n";
    return 1;
  }
  if (otsuCube == nullptr || otsuCube->data == nullptr) return 1003;
  if (bins < 1) {
    std::cerr << "threshold: the histogram needs at least one bin\n";
    return 1;
  }
  for (int i = 1; i <= 3; ++i) {
    if (cube->size[i] != size[i] || otsuCube->size[i] != size[i]) {
      std::cerr << "threshold: the cube changed its size\n";
      return 1;
    }
    const int h = window[i] / 2;
    if (h < 1) {
      std::cerr << "threshold: every window edge must be at least 2\n";
      return 1;
    }
    // The windows at the last sample points reach from size - 2h - 1 to
    // size - 2, those at the first from 0 to window - 1.
    if (size[i] < std::max(window[i], 2 * h + 1)) {
      std::cerr << "threshold: the cube is too thin for the Otsu window (size " << size[i]
                << ", window " << window[i] << ")\n";
      return 1;
    }
  }
  return ReserveBuffers();
}

int threshold::ReserveBuffers() {
  const size_t stride = static_cast<size_t>(bins) + 1;
  try {
    counts_.assign(stride, 0);
    probabilities_.assign(stride, 0.0);
    if (lanes_.size() != 4 * stride) lanes_.assign(4 * stride, 0);
  } catch (const std::bad_alloc&) {
    std::cout << "No Memory left! Quit!\n";
    return 1003;
  }
  return 0;
}

int threshold::calcualteLokalOtsuThreshold() {
  std::cout << "calculation of Otsuthreshold\n";
  const int code = CheckField();
  if (code != 0) return code;
  const int hx = window[1] / 2;
  const int hy = window[2] / 2;
  const int hz = window[3] / 2;
  const int sx = size[1];
  const int sy = size[2];
  const int sz = size[3];
  // Progress is reported per x step of the window corner (from -h, so the
  // first report may be negative). The sample points are independent of each
  // other, so they are visited in storage order, which keeps the windows'
  // rows in cache, with the reports spread evenly over the work.
  const long nx = (sx + hx - 1) / hx;
  const long total = nx * ((sy + hy - 1) / hy) * ((sz + hz - 1) / hz);
  long done = 0;
  long reported = 0;
  // Every voxel lies in about eight windows: its histogram index is taken
  // once, into a byte per voxel, while the field is computed.
  useBinCache_ = bins <= 255;
  if (useBinCache_) {
    const long n = static_cast<long>(sx) * sy * sz;
    try {
      binCache_.resize(n);
    } catch (const std::bad_alloc&) {
      // The windows then take the indices from the voxels themselves.
      useBinCache_ = false;
    }
  }
  if (useBinCache_) {
    const long n = static_cast<long>(sx) * sy * sz;
    const float* d = cube->data;
    const int b = bins;
    for (long i = 0; i < n; ++i) binCache_[i] = static_cast<unsigned char>(BinIndex(d[i], b));
  }
  for (int pz = 0; pz < sz; pz += hz)
    for (int py = 0; py < sy; py += hy)
      for (int px = 0; px < sx; px += hx) {
        while (reported < nx && done >= total * reported / nx) {
          callback(100 * (static_cast<int>(reported) * hx - hx) / sx);
          ++reported;
        }
        ++done;
        int k = 0;
        LokalThreshold(px, py, pz, k);
        const double t = k / static_cast<double>(bins);
        double value = t;
        if (t < lowerLimit) {
          value = lowerLimit;
        } else if (t > upperLimit) {
          value = 0;
        }
        (*otsuCube)(px, py, pz) = static_cast<float>(value);
      }
  for (; reported < nx; ++reported) callback(100 * (static_cast<int>(reported) * hx - hx) / sx);
  useBinCache_ = false;
  std::vector<unsigned char>().swap(binCache_);
  interpolation fill(window, otsuCube);
  return fill.interpolateDataCube();
}

int threshold::LokalThreshold(int px, int py, int pz, int& index) {
  int p[3] = {px, py, pz};
  int m[3];
  for (int i = 0; i < 3; ++i) {
    const int h = window[i + 1] / 2;
    m[i] = p[i];
    if (p[i] >= size[i + 1] - h) m[i] = size[i + 1] - h - 1;
  }
  for (int i = 0; i < 3; ++i)
    if (p[i] < window[i + 1] / 2) m[i] = window[i + 1] / 2;
  FillHistogram(counts_.data(), probabilities_.data(), m[0], m[1], m[2]);
  return optVersion(counts_.data(), probabilities_.data(), index);
}

int threshold::calculateLokalThreshold(Vector<int> point, int& index) {
  const int code = CheckField();
  if (code != 0) return code;
  return LokalThreshold(point[1], point[2], point[3], index);
}

void threshold::FillHistogram(int* n, double* q, int mx, int my, int mz) {
  const int lx = mx - window[1] / 2;
  const int ly = my - window[2] / 2;
  const int lz = mz - window[3] / 2;
  const int stride = bins + 1;
  // Four partial histograms, so that runs of equal indices do not wait on
  // each other's increments; the lanes are left zero after every call.
  int* lane = lanes_.data();
  const long sx = cube->size[1];
  const long plane = sx * cube->size[2];
  const float* d = cube->data;
  const int wx = window[1];
  // Local copies: the increments below could otherwise alias the members.
  const int b = bins;
  int count = 0;
  // Counts do not depend on the visiting order; storage order reads rows.
  if (useBinCache_) {
    const unsigned char* bi = binCache_.data();
    for (int z = lz; z < lz + window[3]; ++z)
      for (int y = ly; y < ly + window[2]; ++y) {
        const unsigned char* row = bi + z * plane + y * sx + lx;
        for (int x = 0; x < wx; ++x) ++lane[(x & 3) * stride + row[x]];
        count += wx;
      }
  } else {
    for (int z = lz; z < lz + window[3]; ++z)
      for (int y = ly; y < ly + window[2]; ++y) {
        const float* row = d + z * plane + y * sx + lx;
        for (int x = 0; x < wx; ++x) ++lane[(x & 3) * stride + BinIndex(row[x], b)];
        count += wx;
      }
  }
  for (int i = 0; i < stride; ++i) {
    n[i] = lane[i] + lane[stride + i] + lane[2 * stride + i] + lane[3 * stride + i];
    lane[i] = lane[stride + i] = lane[2 * stride + i] = lane[3 * stride + i] = 0;
  }
  // Empty indices keep their exact 0.
  for (int i = 0; i < stride; ++i) q[i] = n[i] != 0 ? n[i] / static_cast<double>(count) : 0.0;
}

int threshold::calculateFields(int* n, double* q, Vector<int> centre) {
  bool inside = Is3D(cube) && bins >= 0;
  for (int i = 1; inside && i <= 3; ++i) {
    const int lo = centre[i] - window[i] / 2;
    inside = window[i] >= 1 && lo >= 0 && lo + window[i] <= cube->size[i];
  }
  if (!inside) {
    if (bins >= 0) {
      std::fill(n, n + bins + 1, 0);
      std::fill(q, q + bins + 1, 0.0);
    }
    return 1;
  }
  const int code = ReserveBuffers();
  if (code != 0) return code;
  FillHistogram(n, q, centre[1], centre[2], centre[3]);
  return 0;
}

int threshold::calculateMean(double* mean, int* n, double*, int k) {
  double sum0 = 0, count0 = 0, sum1 = 0, count1 = 0;
  for (int i = 0; i < k && i <= bins; ++i) {
    sum0 += static_cast<double>(i * n[i]);
    count0 += n[i];
  }
  for (int i = std::max(k, 0); i <= bins; ++i) {
    sum1 += static_cast<double>(i * n[i]);
    count1 += n[i];
  }
  mean[0] = k <= 0 || count0 == 0 ? 0 : sum0 / count0;
  mean[1] = k > bins || count1 == 0 ? 0 : sum1 / count1;
  return 0;
}

int threshold::optVersion(int* n, double* q, int& k) {
  // Sums of the counts and of index * count are integers, so the class means
  // taken from them equal those of calculateMean exactly.
  long long totalSum = 0, totalCount = 0;
  int lastCount = -1;
  for (int i = 0; i <= bins; ++i) {
    totalSum += static_cast<long long>(i) * n[i];
    totalCount += n[i];
    if (n[i] != 0) lastCount = i;
  }
  int first = 0;
  while (first <= bins && q[first] == 0) ++first;
  int last = bins;
  while (last >= 0 && q[last] == 0) --last;
  double mean[2];
  mean[0] = 0;
  mean[1] = totalCount == 0 ? 0 : static_cast<double>(totalSum) / static_cast<double>(totalCount);
  double w0 = 0;
  double w1 = 0;
  // Adding the empty indices outside first..last changes no bit of the sum.
  for (int i = first; i <= last; ++i) w1 += q[i];
  k = 0;
  const double d0 = mean[0] - mean[1];
  double best = w0 * w1 * (d0 * d0);
  long long lowerSum = 0, lowerCount = 0;
  auto meansFromCounts = [&]() {
    const long long upperCount = totalCount - lowerCount;
    mean[0] =
        lowerCount == 0 ? 0 : static_cast<double>(lowerSum) / static_cast<double>(lowerCount);
    mean[1] = upperCount == 0
                  ? 0
                  : static_cast<double>(totalSum - lowerSum) / static_cast<double>(upperCount);
  };
  // While the lower class is empty its weight stays exactly 0, so every
  // split up to the first occupied index has variance 0 and keeps k = 0; only
  // the means of the last of those splits carry on.
  int i = 1;
  if (first >= 1 && first <= bins) {
    for (int j = 0; j < first; ++j) {
      lowerSum += static_cast<long long>(j) * n[j];
      lowerCount += n[j];
    }
    meansFromCounts();
    i = first + 1;
  }
  const int lastOccupied = std::max(last, lastCount);
  for (; i <= bins; ++i) {
    const double p = q[i - 1];
    lowerSum += static_cast<long long>(i - 1) * n[i - 1];
    lowerCount += n[i - 1];
    const double w0n = w0 + p;
    const double w1n = w1 - p;
    bool fromCounts = false;
    if (w0n > kWeightFloor && w1n > kWeightFloor) {
      mean[1] = (mean[1] * w1 - (i - 1) * p) / w1n;
      mean[0] = (mean[0] * w0 + (i - 1) * p) / w0n;
    } else {
      meansFromCounts();
      fromCounts = true;
    }
    const double diff = mean[0] - mean[1];
    const double sigma = w0n * w1n * (diff * diff);
    if (sigma > best) {
      k = i;
      best = sigma;
    }
    w0 = w0n;
    w1 = w1n;
    // Past the last occupied index every further split repeats this one
    // exactly: same weights, same branch, same means.
    if (fromCounts && i - 1 >= lastOccupied) break;
  }
  if (best < minVariance) {
    k = mean[0] < bins * upperLimit ? static_cast<int>(bins * lowerLimit)
                                    : static_cast<int>(bins * upperLimit);
  }
  return 0;
}

int threshold::oldVersion(int* n, double* q, int& k) {
  k = 0;
  double best = 0;
  double weight[2];
  double mean[2] = {0, 0};
  for (int i = 0; i <= bins; ++i) {
    calculateN(weight, q, i);
    calculateMean(mean, n, q, i);
    double sigma = 0;
    calculateBetween(weight, mean, i, sigma);
    if (sigma > best) {
      k = i;
      best = sigma;
    }
  }
  if (best < minVariance) k = mean[0] >= upperLimit ? 0 : bins;
  return 0;
}

int threshold::calculateN(double* weight, double* q, int k) {
  weight[0] = 0;
  weight[1] = 0;
  for (int i = 0; i < k && i <= bins; ++i) weight[0] += q[i];
  for (int i = std::max(k, 0); i <= bins; ++i) weight[1] += q[i];
  return 0;
}

int threshold::calculateBetween(double* weight, double* mean, int, double& between) {
  const double diff = mean[0] - mean[1];
  between = weight[0] * weight[1] * (diff * diff);
  return 0;
}
