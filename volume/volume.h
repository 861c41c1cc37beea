#pragma once

#include <ostream>

#include "core/array.h"

// 0: box from start over size voxels; 1: ball or ellipsoid around start with
// the radius size per axis.
// A fixed underlying type lets a value read from options be any int, so an
// unknown geometry can be reported instead of being undefined.
enum GeometryType : int { GEOMETRY_BOX = 0, GEOMETRY_BALL = 1 };

// Geometry of a box of voxels: dimension, start, size and spacing per axis
// (components 1, 2, 3 = x, y, z).
class Volume {
 public:
  int dim = 0;
  GeometryType geometry = GEOMETRY_BOX;
  Vector<int> start;
  Vector<int> size;
  Vector<double> spaceing;

  Volume();
  explicit Volume(int d);
  Volume(GeometryType g, int d);
  Volume(GeometryType g, int unused, int sx, int sy);
  Volume(GeometryType g, int unused, int sx, int sy, int sz);
  Volume(int d, const Vector<int>& start, const Vector<int>& size, Vector<double>& spaceing);
  Volume(int x, int y, int sx, int sy, double dx, double dy);
  Volume(GeometryType g, int x, int y, int sx, int sy, double dx, double dy);
  Volume(int x, int y, int z, int sx, int sy, int sz, double dx, double dy, double dz);
  Volume(GeometryType g, int x, int y, int z, int sx, int sy, int sz, double dx, double dy,
         double dz);
  Volume(const Volume& v);
  Volume& operator=(const Volume& v);
  ~Volume() = default;

  int VolumeCopy(const Volume& v);
  int TransformToCube(Volume& ball);
  void SetCubeSizeAndSpaceing(const Vector<int>& size, Vector<double>& spaceing);
  void SetStart(int x, int y);
  void SetStart(int x, int y, int z);
  void SetStart(Vector<int>& v);
  void SetSize(Vector<int>& v);
  void SetSpaceing(Vector<double>& v);

  GeometryType GetGeometryType() const { return geometry; }
  int GetDim() const { return dim; }
  Vector<int>& GetSize() { return size; }
  Vector<double>& GetSpaceing() { return spaceing; }

  int calc_node(Vector<int>& p) const;
  int calc_pos(int k, Vector<int>& p) const;
  int is_in(int x, int y, int z) const;
  Vector<double> discreteToCont(Vector<int> p) const;

 protected:
  // Dimension and geometry only, the three vectors empty, for a derived
  // class that places them itself.
  struct NoVectors {};
  Volume(NoVectors, GeometryType g, int d) : dim(d), geometry(g) {}

 private:
  void Init(GeometryType g, int d);
};

std::ostream& operator<<(std::ostream& os, const Volume& v);
