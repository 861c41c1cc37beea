#include "tree/cell_body_points.h"

#include <cstring>

namespace {

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof(u));
  return u;
}

// Tails are compared by their bits, so that -0.0 and NaN keep what was given.
bool SameTail(const double* a, bool literalA, bool hasZA, const double* b, bool literalB,
              bool hasZB) {
  if (literalA != literalB || hasZA != hasZB) return false;
  for (int i = 0; i < 4; ++i)
    if (Bits(a[i]) != Bits(b[i])) return false;
  return true;
}

}  // namespace

uint32_t CellBodyPoints::TailIndex(const Tail& t) {
  if (lastTail_ != UINT32_MAX) {
    const Tail& l = tails_[lastTail_];
    if (SameTail(l.a, l.literal, l.hasZ, t.a, t.literal, t.hasZ)) return lastTail_;
  }
  uint64_t h = (t.literal ? 1u : 0u) | (t.hasZ ? 2u : 0u);
  for (int i = 0; i < 4; ++i) h = (h ^ Bits(t.a[i])) * 0x100000001B3ull;
  std::vector<uint32_t>& bucket = tailIndex_[h];
  for (uint32_t i : bucket) {
    const Tail& o = tails_[i];
    if (SameTail(o.a, o.literal, o.hasZ, t.a, t.literal, t.hasZ)) return lastTail_ = i;
  }
  const uint32_t index = static_cast<uint32_t>(tails_.size());
  tails_.push_back(t);
  bucket.push_back(index);
  return lastTail_ = index;
}

void CellBodyPoints::push_front(const Point& p) {
  const Tail t = {{p[1], p[2], p[3], p[4]}, true, true};
  Push(0, 0, 0, TailIndex(t));
}

void CellBodyPoints::push_front(int x, int y, int z, double sx, double sy, double sz, bool hasZ,
                                double radius) {
  const Tail t = {{sx, sy, hasZ ? sz : 0.0, radius}, false, hasZ};
  Push(x, y, hasZ ? z : 0, TailIndex(t));
}

void CellBodyPoints::Push(int32_t x, int32_t y, int32_t z, uint32_t tail) {
  auto fits = [](int32_t v) { return v >= 0 && v <= 0xFFFF; };
  if (fits(x) && fits(y) && fits(z) && tail < kWide) {
    points_.push_front(static_cast<uint64_t>(x) | static_cast<uint64_t>(y) << 16 |
                       static_cast<uint64_t>(z) << 32 | static_cast<uint64_t>(tail) << 48);
    return;
  }
  wide_.push_back(Wide{{x, y, z}, tail});
  points_.push_front(static_cast<uint64_t>(wide_.size() - 1) | kWide << 48);
}

void CellBodyPoints::clear() {
  points_.clear();
  wide_.clear();
  tails_.clear();
  tailIndex_.clear();
  lastTail_ = UINT32_MAX;
}

CellBodyPoints::Point CellBodyPoints::At(const Record& r) const {
  int32_t start[3];
  uint32_t tail;
  if ((r >> 48) == kWide) {
    const Wide& w = wide_[static_cast<size_t>(r & 0xFFFFFFFFFFFFull)];
    for (int a = 0; a < 3; ++a) start[a] = w.start[a];
    tail = w.tail;
  } else {
    for (int a = 0; a < 3; ++a) start[a] = static_cast<int32_t>((r >> (16 * a)) & 0xFFFF);
    tail = static_cast<uint32_t>(r >> 48);
  }
  const Tail& t = tails_[tail];
  if (t.literal) return Point(t.a[0], t.a[1], t.a[2], t.a[3]);
  return Point(start[0] * t.a[0], start[1] * t.a[1], t.hasZ ? start[2] * t.a[2] : 0.0, t.a[3]);
}
