#pragma once

#include <array>
#include <cstddef>
#include <deque>

// The points of a detected cell body, newest first: per cell-body
// compartment x, y, z of its start times the spacing and the radius measured
// there, read as p[1] .. p[4]. Nearly every compartment of a thick cell can
// be one, so a point is four doubles in a block of many rather than a list
// node with a vector of its own.
class CellBodyPoints {
 public:
  class Point {
   public:
    Point(double x, double y, double z, double radius) : v_{x, y, z, radius} {}
    double operator[](int i) const { return v_[static_cast<size_t>(i - 1)]; }

   private:
    std::array<double, 4> v_;
  };
  using const_iterator = std::deque<Point>::const_iterator;

  bool empty() const { return points_.empty(); }
  size_t size() const { return points_.size(); }
  void push_front(const Point& p) { points_.push_front(p); }
  void clear() { points_.clear(); }
  const_iterator begin() const { return points_.begin(); }
  const_iterator end() const { return points_.end(); }

 private:
  std::deque<Point> points_;
};
