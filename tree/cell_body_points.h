#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <vector>

// The points of a detected cell body, newest first: per cell-body
// compartment x, y, z of its start times the spacing and the radius measured
// there, read as p[1] .. p[4]. Nearly every compartment of a thick cell can
// be one, so a point keeps its integer start, as the step to the next older
// point, and an index into a small table of spacings and radii (a cell's
// compartments share the spacing, and the radii come from a few ball sizes),
// in 32 bits while they fit; the doubles are the same products computed when
// read.
class CellBodyPoints {
 public:
  class Point {
   public:
    Point(double x, double y, double z, double radius) : v_{x, y, z, radius} {}
    double operator[](int i) const { return v_[static_cast<size_t>(i - 1)]; }

   private:
    std::array<double, 4> v_;
  };

 private:
  // What a point shares with others: the spacing and radius, or for a point
  // given as doubles, all four values.
  struct Tail {
    double a[4];      // spacing x, y, z and radius; or x, y, z and radius
    bool literal;     // a[0..2] are the position itself
    bool hasZ;        // z is start times spacing, else 0
  };
  // The step and tail of a point when they do not fit its record.
  struct Wide {
    int64_t step[3];
    uint32_t tail;
  };
  // The step from the point to the next older one, x, y, z in 8 bits each
  // (two's complement) low to high, and the tail index in the top 8 bits; a
  // tail of kWide: step and tail are in wide_, which runs in the same order.
  using Record = uint32_t;
  static constexpr uint32_t kWide = 0xFF;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Point;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Point;

    const_iterator() = default;
    Point operator*() const { return owner_->At(pos_, Tail(*it_)); }
    const_iterator& operator++() {
      const int64_t* s = Step(*it_);
      if ((*it_ >> 24) == kWide) ++wide_;
      for (int a = 0; a < 3; ++a) pos_[a] += s[a];
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() {
      --it_;
      if ((*it_ >> 24) == kWide) --wide_;
      const int64_t* s = Step(*it_);
      for (int a = 0; a < 3; ++a) pos_[a] -= s[a];
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }
    bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

   private:
    friend class CellBodyPoints;
    const_iterator(const CellBodyPoints* owner, std::deque<Record>::const_iterator it,
                   const int64_t* pos, size_t wide)
        : owner_(owner), it_(it), pos_{pos[0], pos[1], pos[2]}, wide_(wide) {}
    uint32_t Tail(Record r) const {
      return (r >> 24) == kWide ? owner_->wide_[wide_].tail : r >> 24;
    }
    // The step of record r, the current one.
    const int64_t* Step(Record r) {
      if ((r >> 24) == kWide) return owner_->wide_[wide_].step;
      for (int a = 0; a < 3; ++a) step_[a] = static_cast<int8_t>((r >> (8 * a)) & 0xFF);
      return step_;
    }

    const CellBodyPoints* owner_ = nullptr;
    std::deque<Record>::const_iterator it_;
    int64_t pos_[3] = {0, 0, 0};  // start of the current point
    size_t wide_ = 0;             // entry of wide_ for the current point, when wide
    int64_t step_[3] = {0, 0, 0};
  };

  bool empty() const { return points_.empty(); }
  size_t size() const { return points_.size(); }
  // A point given as doubles, kept as they are.
  void push_front(const Point& p);
  // The point of a compartment starting at voxel (x, y, z): x times sx and so
  // on, z read as 0 without a third axis.
  void push_front(int x, int y, int z, double sx, double sy, double sz, bool hasZ, double radius);
  void clear();
  const_iterator begin() const { return const_iterator(this, points_.begin(), newest_, 0); }
  const_iterator end() const {
    return const_iterator(this, points_.end(), oldest_, wide_.size());
  }

 private:
  Point At(const int64_t* start, uint32_t tail) const;
  static bool SameTail(const Tail& a, const Tail& b);
  uint32_t TailIndex(const Tail& t);
  void Push(int32_t x, int32_t y, int32_t z, uint32_t tail);

  std::deque<Record> points_;
  std::deque<Wide> wide_;
  int64_t newest_[3] = {0, 0, 0};  // start of the front point
  int64_t oldest_[3] = {0, 0, 0};  // start of the back point, whose step is 0
  std::vector<Tail> tails_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> tailIndex_;  // hash of a tail's bits
  uint32_t lastTail_ = UINT32_MAX;
};
