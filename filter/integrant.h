#pragma once

#include "core/array.h"

// A function of a voxel's value and its 0-based position (x, y[, z] at
// 1, 2[, 3]) that an Integration sums over a domain.
class Integrant {
 public:
  virtual float g(float value, Vector<int> const& pos) = 0;
  // Called once at the start of every integration.
  virtual void prepare() {}
  virtual ~Integrant() = default;
};

class VolumeIntegrant : public Integrant {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class MassIntegrant : public Integrant {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_x : public Integrant {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_y : public Integrant {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_z : public Integrant {
 public:
  float g(float value, Vector<int> const& pos) override;
};

// Raw second moments about the origin; Moments centres them.
class Inertian_tensor : public Integrant {
 public:
  static Vector<float> focal_point;
  static void SetFocalPoint(Vector<float> fp);

  float g(float value, Vector<int> const& pos) override;
  void prepare() override;
};

class Inertian_tensor11 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor12 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor13 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor22 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor23 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor33 : public Inertian_tensor {
 public:
  float g(float value, Vector<int> const& pos) override;
};
