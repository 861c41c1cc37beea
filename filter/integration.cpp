/*
 * Sums an integrant over a box or ball laid on a 2-D or 3-D cube. Each run passes through Begin,
 * which checks the domain, zeroes the result and prepares the integrant, and then visits the
 * domain's voxels that lie inside the cube. Box voxels count fully, while ball voxels are scaled
 * by the fraction of the voxel inside the ball. Those fractions come from a table kept in the
 * object and rebuilt when the radii change, each entry found by recursive subdivision.
 */
#include "filter/integration.h"

#include <cmath>
#include <iostream>

namespace {

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// The corner test divides by the squared radius and the weight cube spans
// 2r + 1 voxels: a radius below 1 has no sensible ball.
bool RadiiUsable(const Volume& ball) {
  for (int a = 1; a <= ball.dim; ++a)
    if (ball.size[a] < 1) return false;
  return true;
}

// A subdivision below 1 would never end or divide by zero.
inline int Refinement(int r) { return r < 1 ? 1 : r; }

}  // namespace

// Only the pointers are kept, so cube and integrant must stay alive for as long as integrations
// run.
Integration::Integration(DataCube* cube, Integrant* i) : integrant(i), datacube(cube) {}

int Integration::execute(float& result, Volume& domain) {
  if (domain.dim != datacube->dim) return 4004;
  result = 0;
  if (domain.dim == 2) return execute2d(result, domain);
  if (domain.dim == 3) return execute3d(result, domain);
  return 4003;
}

// A dimension mismatch returns before result is touched, while a refused geometry or radius leaves
// it at 0. The integrant is prepared only once the domain has been accepted.
int Integration::Begin(float& result, Volume& domain) {
  if (domain.dim != datacube->dim) return 4004;
  result = 0;
  if (domain.geometry != GEOMETRY_BOX && domain.geometry != GEOMETRY_BALL) return 4001;
  if (domain.geometry == GEOMETRY_BALL && !RadiiUsable(domain)) return 4001;
  integrant->prepare();
  return 0;
}

int Integration::execute2d(float& result, Volume& domain) {
  const int refused = Begin(result, domain);
  if (refused != 0) return refused;
  const int nx = datacube->size[1];
  const int ny = datacube->size[2];
  const float* v = datacube->data;
  Vector<int> pos(2);
  if (domain.geometry == GEOMETRY_BOX) {
    // For a box, start is the low corner and size a voxel count. Start -2 with size 5 covers -2..2
    // and is clipped to 0..2; a box wholly outside the cube gives x1 < x0, so the loops do not run
    // and the sum stays 0.
    const int x0 = Max(domain.start[1], 0), x1 = Min(domain.start[1] + domain.size[1] - 1, nx - 1);
    const int y0 = Max(domain.start[2], 0), y1 = Min(domain.start[2] + domain.size[2] - 1, ny - 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        pos[1] = x;
        pos[2] = y;
        result += integrant->g(v[x + y * nx], pos);
      }
    }
    return 0;
  }
  // The table is laid out relative to the centre, so moving a ball of the same radii over the cube
  // reuses it.
  if (ballRadSet == 0 || ballRadX != domain.size[1] || ballRadY != domain.size[2]) {
    const int rc = computeBallWeights2d(domain);
    if (rc != 0) return rc;
  }
  // For a ball, start is the centre and size holds the radii, unlike the corner and extent of a
  // box.
  const int cx = domain.start[1], cy = domain.start[2];
  const int rx = domain.size[1], ry = domain.size[2];
  const int wx = 2 * rx + 1;
  const float* w = ballWeights.data;
  // Clipping drops the part of the ball outside the cube; the remaining weights are not scaled up
  // to make good for it.
  for (int y = Max(cy - ry, 0); y <= Min(cy + ry, ny - 1); ++y) {
    for (int x = Max(cx - rx, 0); x <= Min(cx + rx, nx - 1); ++x) {
      pos[1] = x;
      pos[2] = y;
      // The offset is taken from the unclipped low edge of the ball, so a clipped voxel still
      // finds its own weight: with cx = 1 and rx = 2 the table starts at x = -1, and x = 0 reads
      // column 1.
      const float weight = w[(x - (cx - rx)) + (y - (cy - ry)) * wx];
      result += integrant->g(v[x + y * nx], pos) * weight;
    }
  }
  return 0;
}

int Integration::execute3d(float& result, Volume& domain) {
  const int refused = Begin(result, domain);
  if (refused != 0) return refused;
  const int nx = datacube->size[1];
  const int ny = datacube->size[2];
  const int nz = datacube->size[3];
  // The plane size is long so that the offset z * nxy is computed in long rather than int.
  const long nxy = static_cast<long>(nx) * ny;
  const float* v = datacube->data;
  Vector<int> pos(3);
  if (domain.geometry == GEOMETRY_BOX) {
    const int x0 = Max(domain.start[1], 0), x1 = Min(domain.start[1] + domain.size[1] - 1, nx - 1);
    const int y0 = Max(domain.start[2], 0), y1 = Min(domain.start[2] + domain.size[2] - 1, ny - 1);
    const int z0 = Max(domain.start[3], 0), z1 = Min(domain.start[3] + domain.size[3] - 1, nz - 1);
    for (int z = z0; z <= z1; ++z) {
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          pos[1] = x;
          pos[2] = y;
          pos[3] = z;
          result += integrant->g(v[x + y * nx + z * nxy], pos);
        }
      }
    }
    return 0;
  }
  if (ballRadSet == 0 || ballRadX != domain.size[1] || ballRadY != domain.size[2] ||
      ballRadZ != domain.size[3]) {
    const int rc = computeBallWeights3d(domain);
    if (rc != 0) return rc;
  }
  const int cx = domain.start[1], cy = domain.start[2], cz = domain.start[3];
  const int rx = domain.size[1], ry = domain.size[2], rz = domain.size[3];
  const long wx = 2 * rx + 1;
  const long wxy = wx * (2 * ry + 1);
  const float* w = ballWeights.data;
  for (int z = Max(cz - rz, 0); z <= Min(cz + rz, nz - 1); ++z) {
    for (int y = Max(cy - ry, 0); y <= Min(cy + ry, ny - 1); ++y) {
      for (int x = Max(cx - rx, 0); x <= Min(cx + rx, nx - 1); ++x) {
        pos[1] = x;
        pos[2] = y;
        pos[3] = z;
        // Same centre-relative lookup as in 2-D, with x running fastest, then y, then z; this must
        // match the order in which computeBallWeights3d fills the table.
        const float weight = w[(x - (cx - rx)) + (y - (cy - ry)) * wx + (z - (cz - rz)) * wxy];
        result += integrant->g(v[x + y * nx + z * nxy], pos) * weight;
      }
    }
  }
  return 0;
}

int Integration::computeBallWeights2d(Volume& ball) {
  std::cout << "calculate weights for circle integration\n";
  if (!RadiiUsable(ball)) return 4001;
  ballRadX = ball.size[1];
  ballRadY = ball.size[2];
  // The flag tells whether a finished table is held. It is cleared before the new allocation and
  // set only after the last weight is written, so a failed allocation makes the next ball
  // integration build again instead of reading a missing table.
  if (ballRadSet == 1) ballWeights.freeMemory();
  ballRadSet = 0;
  ballWeights.TransformToCube(ball);
  if (ballWeights.MallocCube() != 0) return 1003;
  const int cx = ball.start[1], cy = ball.start[2];
  const int rx = ballRadX, ry = ballRadY;
  const int wx = 2 * rx + 1;
  for (int y = cy - ry; y <= cy + ry; ++y) {
    for (int x = cx - rx; x <= cx + rx; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // A voxel is the unit square centred on its integer position, hence the half-voxel margins
      // and the full weight of 1.
      ballWeights.data[(x - (cx - rx)) + (y - (cy - ry)) * wx] = calculate_locale_volume(
          static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(rx),
          static_cast<float>(ry), 1.0f, fx - 0.5f, fx + 0.5f, fy - 0.5f, fy + 0.5f, ballItDepht,
          ballRefinement);
    }
  }
  ballRadSet = 1;
  return 0;
}

int Integration::computeBallWeights3d(Volume& ball) {
  std::cout << "calculate weights for sphere integration...";
  if (!RadiiUsable(ball)) {
    std::cout << '\n';
    return 4001;
  }
  ballRadX = ball.size[1];
  ballRadY = ball.size[2];
  ballRadZ = ball.size[3];
  // As in 2-D, the old table is released first and the flag stays 0 until the new one is complete.
  if (ballRadSet == 1) ballWeights.freeMemory();
  ballRadSet = 0;
  ballWeights.TransformToCube(ball);
  if (ballWeights.MallocCube() != 0) return 1003;
  const int cx = ball.start[1], cy = ball.start[2], cz = ball.start[3];
  const int rx = ballRadX, ry = ballRadY, rz = ballRadZ;
  const long wx = 2 * rx + 1;
  const long wxy = wx * (2 * ry + 1);
  for (int z = cz - rz; z <= cz + rz; ++z) {
    for (int y = cy - ry; y <= cy + ry; ++y) {
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y),
                    fz = static_cast<float>(z);
        ballWeights.data[(x - (cx - rx)) + (y - (cy - ry)) * wx + (z - (cz - rz)) * wxy] =
            calculate_locale_volume(static_cast<float>(cx), static_cast<float>(cy),
                                    static_cast<float>(cz), static_cast<float>(rx),
                                    static_cast<float>(ry), static_cast<float>(rz), 1.0f,
                                    fx - 0.5f, fx + 0.5f, fy - 0.5f, fy + 0.5f, fz - 0.5f,
                                    fz + 0.5f, ballItDepht, ballRefinement);
      }
    }
  }
  ballRadSet = 1;
  std::cout << "done\n";
  return 0;
}

// Estimates how much of weight falls inside the ellipse by testing the cell's corners and
// splitting cells that the boundary crosses. For unit radii around 0, the voxel x 0.5..1.5, y
// -0.5..0.5 has two corners inside; with depth 1 and refinement 2, each of its four quarters is
// again mixed and gives 0.25 * 0.5, in total 0.5.
float Integration::calculate_locale_volume(float cx, float cy, float rx, float ry, float weight,
                                           float x0, float x1, float y0, float y1, int depth,
                                           int refinement) {
  const float rx2 = rx * rx, ry2 = ry * ry;
  const float px[2] = {x0, x1}, py[2] = {y0, y1};
  int inside = 0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const float dx = px[i] - cx, dy = py[j] - cy;
      if ((dx * dx) / rx2 + (dy * dy) / ry2 <= 1.0f) ++inside;
    }
  }
  // An ellipse is convex, so four corners inside mean the whole cell is inside.
  if (inside == 4) return weight;
  // A cell with no corner inside counts as empty. With radii of at least 1 the centre voxel cannot
  // fall here, since its corners score at most 0.25 + 0.25.
  if (inside == 0) return 0.0f;
  // At the depth limit a mixed cell counts as half. This ends the recursion, whose calls can grow
  // by a factor of r * r per level.
  if (depth <= 0) return weight * 0.5f;
  const int r = Refinement(refinement);
  const float hx = std::fabs(x1 - x0) / static_cast<float>(r);
  const float hy = std::fabs(y1 - y0) / static_cast<float>(r);
  // The sub-cells have equal area, so each carries an equal share and the shares add up to weight.
  const float sub = weight / static_cast<float>(r * r);
  float sum = 0.0f;
  float a0 = x0;
  for (int i = 0; i < r; ++i) {
    const float a1 = a0 + hx;
    float b0 = y0;
    for (int j = 0; j < r; ++j) {
      // The upper edge becomes the next cell's lower edge unchanged, so neighbours meet without
      // gap or overlap despite rounding.
      const float b1 = b0 + hy;
      sum += calculate_locale_volume(cx, cy, rx, ry, sub, a0, a1, b0, b1, depth - 1, r);
      b0 = b1;
    }
    a0 = a1;
  }
  return sum;
}

// The 3-D form of the same recursion: eight corners against an ellipsoid, and r cubed sub-cells
// per split, so extra depth costs far more than in 2-D.
float Integration::calculate_locale_volume(float cx, float cy, float cz, float rx, float ry,
                                           float rz, float weight, float x0, float x1, float y0,
                                           float y1, float z0, float z1, int depth,
                                           int refinement) {
  const float rx2 = rx * rx, ry2 = ry * ry, rz2 = rz * rz;
  const float px[2] = {x0, x1}, py[2] = {y0, y1}, pz[2] = {z0, z1};
  int inside = 0;
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        const float dx = px[i] - cx, dy = py[j] - cy, dz = pz[k] - cz;
        if ((dx * dx) / rx2 + (dy * dy) / ry2 + (dz * dz) / rz2 <= 1.0f) ++inside;
      }
    }
  }
  if (inside == 8) return weight;
  if (inside == 0) return 0.0f;
  // Reached only by cells with one to seven corners inside; the half does not depend on how many.
  if (depth <= 0) return weight * 0.5f;
  const int r = Refinement(refinement);
  const float hx = std::fabs(x1 - x0) / static_cast<float>(r);
  const float hy = std::fabs(y1 - y0) / static_cast<float>(r);
  const float hz = std::fabs(z1 - z0) / static_cast<float>(r);
  const float sub = weight / static_cast<float>(std::pow(static_cast<double>(r), 3.0));
  float sum = 0.0f;
  float a0 = x0;
  for (int i = 0; i < r; ++i) {
    const float a1 = a0 + hx;
    float b0 = y0;
    for (int j = 0; j < r; ++j) {
      const float b1 = b0 + hy;
      // Each column restarts at z0, as b0 does at y0 for every x slab, so the sub-cells tile the
      // whole cell.
      float c0 = z0;
      for (int k = 0; k < r; ++k) {
        const float c1 = c0 + hz;
        sum += calculate_locale_volume(cx, cy, cz, rx, ry, rz, sub, a0, a1, b0, b1, c0, c1,
                                       depth - 1, r);
        c0 = c1;
      }
      b0 = b1;
    }
    a0 = a1;
  }
  return sum;
}
