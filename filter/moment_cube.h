#pragma once

#include "volume/volume.h"

// The ten moment fields of a grid, one float per point, x fastest: mass,
// focal point and the six distinct second-moment entries.
class MomentCube : public Volume {
 public:
  int allocated = 0;
  float* mass = nullptr;
  float* FP1 = nullptr;
  float* FP2 = nullptr;
  float* FP3 = nullptr;
  float* IT11 = nullptr;
  float* IT12 = nullptr;
  float* IT13 = nullptr;
  float* IT22 = nullptr;
  float* IT23 = nullptr;
  float* IT33 = nullptr;

  explicit MomentCube(int dim);
  MomentCube(const MomentCube&) = delete;
  MomentCube& operator=(const MomentCube&) = delete;
  ~MomentCube();

  // 0 with every field zeroed, or 1003 after "No Memory left! Quit!".
  int MallocMomentCube();
  // Number of grid points, 0 for a size that is negative or beyond int.
  int NrOfPoints() const;

  float* GetMassPointer() const { return mass; }
  float* GetFP1Pointer() const { return FP1; }
  float* GetFP2Pointer() const { return FP2; }
  float* GetFP3Pointer() const { return FP3; }
  float* GetIT11Pointer() const { return IT11; }
  float* GetIT12Pointer() const { return IT12; }
  float* GetIT13Pointer() const { return IT13; }
  float* GetIT22Pointer() const { return IT22; }
  float* GetIT23Pointer() const { return IT23; }
  float* GetIT33Pointer() const { return IT33; }

  // The field of moment k in the order above (0 = mass ... 9 = IT33).
  float* Field(int k) const;

 private:
  void Free();
};
