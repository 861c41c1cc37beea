#pragma once

#include "core/array.h"
#include "filter/integrant.h"
#include "volume/datacube.h"
#include "volume/volume.h"

// Sums an Integrant over a box or a ball (ellipsoid) of a DataCube. Ball
// voxels count with the share of their unit cell inside the ellipsoid; those
// weights are cached for the last radii.
//
// Codes: 4001 unknown geometry or a ball radius below 1, 4003 dimension other
// than 2 or 3, 4004 domain and cube of different dimension, 1003 no memory
// for the ball weights.
class Integration {
 public:
  DataCube ballWeights;
  Integrant* integrant = nullptr;
  DataCube* datacube = nullptr;
  int ballRadX = 0;
  int ballRadY = 0;
  int ballRadZ = 0;
  int ballRadSet = 0;
  int ballItDepht = 3;
  int ballRefinement = 2;

  Integration() = default;
  Integration(DataCube* cube, Integrant* integrant);
  ~Integration() = default;

  void SetIntegrant(Integrant* i) { integrant = i; }
  void SetDatacube(DataCube* c) { datacube = c; }
  void SetBallItDepht(int d) { ballItDepht = d; }
  void SetBallRefinement(int r) { ballRefinement = r; }
  int GetBallRadX() const { return ballRadX; }
  int GetBallRadY() const { return ballRadY; }
  int GetBallRadZ() const { return ballRadZ; }
  int GetBallRadSet() const { return ballRadSet; }

  int execute(float& result, Volume& domain);
  int execute2d(float& result, Volume& domain);
  int execute3d(float& result, Volume& domain);

  int computeBallWeights2d(Volume& ball);
  int computeBallWeights3d(Volume& ball);

  float calculate_locale_volume(float cx, float cy, float rx, float ry, float weight, float x0,
                                float x1, float y0, float y1, int depth, int refinement);
  float calculate_locale_volume(float cx, float cy, float cz, float rx, float ry, float rz,
                                float weight, float x0, float x1, float y0, float y1, float z0,
                                float z1, int depth, int refinement);

 private:
  // The refusals both dimensions share; on success the result is 0 and the
  // integrant is prepared.
  int Begin(float& result, Volume& domain);
};
