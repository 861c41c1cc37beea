#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "volume/datacube.h"

// A voxel position with an arrival time; all points read the values of one
// cube, `datcube`.
class Point3D {
 public:
  static DataCube* datcube;

  int x;
  int y;
  int z;
  double time;

  Point3D() : x(0), y(0), z(0), time(10.0) {}
  Point3D(int px, int py, int pz) : x(px), y(py), z(pz), time(10.0) {}

  double GetTime() const { return time; }
  void SetTime(double t) { time = t; }

  // Equal positions are equal points whatever their times.
  bool operator==(const Point3D& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator<(const Point3D& p) const { return time < p.time; }

  // The voxel of `datcube` at the point, which must lie inside it.
  float value() const;
  // The largest of ((ln v - ln n) / (v - n))^30 over the six face neighbours
  // n of the value v (v itself where n equals v; outside neighbours count 0).
  float breakvalue() const;
};

std::ostream& operator<<(std::ostream& os, const Point3D& p);

// 0: speed 1 / v^25 (v relative to the local threshold), 1: speed 1 / v^5.
enum RegionGrowingTypes : int { REGIONGROWING_RATIO = 0, REGIONGROWING_INTENSITY = 1 };

// The trial points in the order of a list sorted by ascending time in which
// a new point goes before every point of equal time, so the newer of two
// equal times comes first. A position may be held more than once. Kept as a
// binary heap: insertion and removal cost O(log n) instead of a list walk.
class TrialList {
 public:
  void Insert(const Point3D& p);
  const Point3D& Front() const { return heap_.front().point; }
  void PopFront();
  bool Empty() const { return heap_.empty(); }
  size_t Size() const { return heap_.size(); }
  // The points in list order.
  std::vector<Point3D> InOrder() const;

 private:
  struct Entry {
    Point3D point;
    uint64_t seq;  // insertion number: among equal times the larger leads
  };
  // True when a comes after b in list order.
  static bool After(const Entry& a, const Entry& b) {
    return a.point.time > b.point.time || (a.point.time == b.point.time && a.seq < b.seq);
  }
  std::vector<Entry> heap_;
  uint64_t next_ = 0;
};

// Front propagation from one seed through the six face neighbours: a voxel's
// arrival time is the smallest time of a reached neighbour plus the time to
// cross it (GetVelo of its value); every voxel accepted while the last
// accepted time lies below `limit` becomes 1.0 in `out`. The state cube holds
// -2 for far voxels, else the arrival time.
class RegionGrowing {
 public:
  DataCube* out;  // not owned, not cleared
  RegionGrowingTypes type;
  int limit;
  Point3D startPoint;
  DataCube* extraCube;  // stored, not used
  DataCube* stateCube;  // owned
  TrialList trialList;
  Point3D lastPoint;

  RegionGrowing(DataCube* in, DataCube* out, RegionGrowingTypes type, int limit);
  RegionGrowing(DataCube* in, DataCube* out, DataCube* extra, RegionGrowingTypes type, int limit);
  ~RegionGrowing();
  RegionGrowing(const RegionGrowing&) = delete;
  RegionGrowing& operator=(const RegionGrowing&) = delete;

  // 0; 1 with a message on standard error when the seed lies outside the
  // cube or the cubes do not fit (3-D, output of the input's size); 1003
  // when the state cube could not be allocated.
  int SetStartPoint(int x, int y, int z);
  // 0; 1 with a message when the cubes do not fit, no start point is set
  // or a value is negative, infinite or not a number (such values
  // make times that never stop falling); 1003 when the state cube could not
  // be allocated.
  int calculateRegionGrowing();
  // Accepts the first trial point; 1 when there is none.
  int GetSmallest();
  int SetNeighbourPoints(Point3D* p);
  int Einfuegen(Point3D* p);

  float Time(int x, int y, int z, double value);
  double GetVelo(int x, int y, int z, double value);

  // Checked accessors: outside the cube GetState reads 0 and SetState writes
  // nothing.
  float GetState(int x, int y, int z) const;
  void SetState(int x, int y, int z, double value);
  // The state of a reached voxel inside the cube, else 100000.
  float GetTime(int x, int y, int z) const;
  Point3D GetLastPoint() const { return lastPoint; }
  int is_in_datacube(int x, int y, int z) const;
  // 1 when the state is at most 0 (far, or the seed); the caller tests bounds.
  int isnot_in_statecube(int x, int y, int z) const;
  int PrintListe();

 private:
  void Init(DataCube* in);
  int CheckCubes() const;
  long Index(int x, int y, int z) const {
    return x + static_cast<long>(sx_) * (y + static_cast<long>(sy_) * z);
  }
  void Accept();
  void InsertNeighbours(const Point3D& p);

  // Sizes of the input; 0 for a cube that is not 3-D, which then has no
  // voxel inside.
  int sx_ = 0;
  int sy_ = 0;
  int sz_ = 0;
  DataCube* in_ = nullptr;
  bool seeded_ = false;
  bool noMemory_ = false;  // the state cube could not be allocated
};
