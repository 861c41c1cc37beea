#pragma once

#include <cmath>
#include <cstdint>

#include "tests/support/new_cube.h"
#include "volume/datacube.h"

// Neuron-like test volumes: a ball for the cell body and rods with rounded
// ends for dendrites, 1.0 on a background of 0.0 unless painted otherwise.
struct Rod {
  double x0, y0, z0;  // start, usually inside the ball
  double x1, y1, z1;  // free end
  double radius;
};

inline void PaintBall(DataCube& c, double cx, double cy, double cz, double r, float v = 1.0f) {
  for (int z = static_cast<int>(cz - r) - 1; z <= cz + r + 1; ++z)
    for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
        if (d2 <= r * r) c.SetData(x, y, z, v);
      }
}

// Every voxel within `radius` of the segment, so the free end is a half ball.
inline void PaintRod(DataCube& c, const Rod& rod, float v = 1.0f) {
  const double ax = rod.x1 - rod.x0, ay = rod.y1 - rod.y0, az = rod.z1 - rod.z0;
  const double len2 = ax * ax + ay * ay + az * az;
  const double r = rod.radius;
  const int x0 = static_cast<int>(std::fmin(rod.x0, rod.x1) - r) - 1;
  const int x1 = static_cast<int>(std::fmax(rod.x0, rod.x1) + r) + 1;
  const int y0 = static_cast<int>(std::fmin(rod.y0, rod.y1) - r) - 1;
  const int y1 = static_cast<int>(std::fmax(rod.y0, rod.y1) + r) + 1;
  const int z0 = static_cast<int>(std::fmin(rod.z0, rod.z1) - r) - 1;
  const int z1 = static_cast<int>(std::fmax(rod.z0, rod.z1) + r) + 1;
  for (int z = z0; z <= z1; ++z)
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        double t = ((x - rod.x0) * ax + (y - rod.y0) * ay + (z - rod.z0) * az) / len2;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const double dx = x - (rod.x0 + t * ax), dy = y - (rod.y0 + t * ay),
                     dz = z - (rod.z0 + t * az);
        if (dx * dx + dy * dy + dz * dz <= r * r) c.SetData(x, y, z, v);
      }
}

// Adds uniform noise in [-amplitude, amplitude] and clamps to 0..1; the same
// seed gives the same volume.
inline void AddNoise(DataCube& c, float amplitude, uint32_t seed) {
  uint32_t s = seed;
  const int n = c.NrOfElements();
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    const float u = static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    float v = c.data[i] + amplitude * (2.0f * u - 1.0f);
    c.data[i] = v < 0 ? 0 : (v > 1 ? 1 : v);
  }
}
