/*
 * Stores points newest first in compact form: a push turns the start into a step to the point
 * pushed before it, and replaces spacing and radius by an index into a shared table. TailIndex
 * finds or adds that table entry before Push writes the record, and At multiplies start by spacing
 * when a point is read. Records hold only differences, so newest_ and oldest_ must change together
 * with points_.
 */
#include "tree/cell_body_points.h"

#include <cstring>

namespace {

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof(u));
  return u;
}

}  // namespace

// Tails are compared by their bits, so that -0.0 and NaN keep what was given.
bool CellBodyPoints::SameTail(const Tail& a, const Tail& b) {
  if (a.literal != b.literal || a.hasZ != b.hasZ) return false;
  for (int i = 0; i < 4; ++i)
    if (Bits(a.a[i]) != Bits(b.a[i])) return false;
  return true;
}

uint32_t CellBodyPoints::TailIndex(const Tail& t) {
  if (lastTail_ != UINT32_MAX) {
    if (SameTail(tails_[lastTail_], t)) return lastTail_;
  }
  // The hash only picks a bucket; SameTail decides, so different tails with equal hashes keep
  // separate indices.
  uint64_t h = (t.literal ? 1u : 0u) | (t.hasZ ? 2u : 0u);
  for (int i = 0; i < 4; ++i) h = (h ^ Bits(t.a[i])) * 0x100000001B3ull;
  std::vector<uint32_t>& bucket = tailIndex_[h];
  for (uint32_t i : bucket)
    if (SameTail(tails_[i], t)) return lastTail_ = i;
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
  const int64_t start[3] = {x, y, z};
  int64_t step[3] = {0, 0, 0};
  if (points_.empty()) {
    for (int a = 0; a < 3; ++a) oldest_[a] = start[a];
  } else {
    for (int a = 0; a < 3; ++a) step[a] = newest_[a] - start[a];
  }
  // Starts of 200 and then 10 give a step of 190, which is beyond 127, so that point goes to
  // wide_.
  bool fits = tail < kWide;
  for (int a = 0; a < 3; ++a) fits = fits && step[a] >= -128 && step[a] <= 127;
  if (fits) {
    uint32_t r = tail << 24;
    // The mask keeps the low byte of a negative step: -3 becomes 0xFD, which the iterator's int8_t
    // cast turns back into -3.
    for (int a = 0; a < 3; ++a) r |= (static_cast<uint32_t>(step[a]) & 0xFF) << (8 * a);
    points_.push_front(r);
  } else {
    wide_.push_front(Wide{{step[0], step[1], step[2]}, tail});
    points_.push_front(kWide << 24);
  }
  for (int a = 0; a < 3; ++a) newest_[a] = start[a];
}

void CellBodyPoints::clear() {
  points_.clear();
  wide_.clear();
  for (int a = 0; a < 3; ++a) newest_[a] = oldest_[a] = 0;
  tails_.clear();
  tailIndex_.clear();
  lastTail_ = UINT32_MAX;
}

CellBodyPoints::Point CellBodyPoints::At(const int64_t* start, uint32_t tail) const {
  const Tail& t = tails_[tail];
  if (t.literal) return Point(t.a[0], t.a[1], t.a[2], t.a[3]);
  return Point(static_cast<double>(start[0]) * t.a[0], static_cast<double>(start[1]) * t.a[1],
               t.hasZ ? static_cast<double>(start[2]) * t.a[2] : 0.0, t.a[3]);
}
