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
// be one, so a point keeps the integer start and an index into a small table
// of spacings and radii (a cell's compartments share the spacing, and the
// radii come from a few ball sizes), packed in 64 bits while they fit; the
// doubles are the same products computed when read.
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
  // A point whose start or tail does not fit 16 bits each.
  struct Wide {
    int32_t start[3];
    uint32_t tail;
  };
  // x, y, z and tail in 16 bits each, low to high; a tail of kWide points to
  // wide_ by the low 48 bits instead.
  using Record = uint64_t;
  static constexpr uint64_t kWide = 0xFFFF;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Point;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Point;

    const_iterator() = default;
    Point operator*() const { return owner_->At(*it_); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --it_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }
    bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

   private:
    friend class CellBodyPoints;
    const_iterator(const CellBodyPoints* owner, std::deque<Record>::const_iterator it)
        : owner_(owner), it_(it) {}
    const CellBodyPoints* owner_ = nullptr;
    std::deque<Record>::const_iterator it_;
  };

  bool empty() const { return points_.empty(); }
  size_t size() const { return points_.size(); }
  // A point given as doubles, kept as they are.
  void push_front(const Point& p);
  // The point of a compartment starting at voxel (x, y, z): x times sx and so
  // on, z read as 0 without a third axis.
  void push_front(int x, int y, int z, double sx, double sy, double sz, bool hasZ, double radius);
  void clear();
  const_iterator begin() const { return const_iterator(this, points_.begin()); }
  const_iterator end() const { return const_iterator(this, points_.end()); }

 private:
  Point At(const Record& r) const;
  uint32_t TailIndex(const Tail& t);

  void Push(int32_t x, int32_t y, int32_t z, uint32_t tail);

  std::deque<Record> points_;
  std::deque<Wide> wide_;
  std::vector<Tail> tails_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> tailIndex_;  // hash of a tail's bits
  uint32_t lastTail_ = UINT32_MAX;
};
