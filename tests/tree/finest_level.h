#pragma once

// Small hand-made volumes and the finest compartment level over them, built
// the way the tree stages build it: one compartment per voxel above 0.1,
// scanned z outermost and x innermost, each put at the front of the list,
// then wired to its 26 neighbours in kind order.

#include <memory>
#include <vector>

#include "tests/support/new_cube.h"
#include "tree/compartment.h"
#include "tree/compartment_list.h"
#include "volume/datacube.h"

namespace treetest {

inline std::unique_ptr<DataCube> MakeCube(int sx, int sy, int sz, double spx = 1,
                                          double spy = 1, double spz = 1) {
  return NewCube(sx, sy, sz, spx, spy, spz);
}

// Neighbour offsets of kinds 9..34 at the finest level.
inline void KindOffset(int kind, int& dx, int& dy, int& dz) {
  static const int kOffsets[26][3] = {
      {0, 1, 1},   {0, -1, 1},  {1, 1, 1},   {1, 0, 1},   {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
      {1, -1, 1},  {0, 0, 1},   {1, 0, 0},   {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},  {-1, 1, 0},
      {-1, -1, 0}, {1, -1, 0},  {0, 1, 0},   {1, 0, -1},  {1, 1, -1},  {0, -1, -1}, {-1, 0, -1},
      {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, -1}};
  dx = kOffsets[kind - 9][0];
  dy = kOffsets[kind - 9][1];
  dz = kOffsets[kind - 9][2];
}

// The finest level over a cube. `table` receives the compartment per voxel.
inline std::unique_ptr<CompartmentList> BuildFinestLevel(DataCube* cube,
                                                         std::vector<Compartment*>* table = nullptr,
                                                         int level = 2) {
  const int sx = cube->size[1], sy = cube->size[2], sz = cube->size[3];
  std::vector<Compartment*> at(static_cast<size_t>(sx) * sy * sz, nullptr);
  auto list = std::make_unique<CompartmentList>(cube, level);
  Vector<int> start(3), size(3);
  size[1] = size[2] = size[3] = 1;
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x) {
        if (!((*cube)(x, y, z) > 0.1f)) continue;
        start[1] = x;
        start[2] = y;
        start[3] = z;
        Compartment* c = new Compartment(cube, level, start, size, nullptr, -1);
        list->addElementFront(c);
        at[(static_cast<size_t>(z) * sy + y) * sx + x] = c;
      }
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x) {
        Compartment* c = at[(static_cast<size_t>(z) * sy + y) * sx + x];
        if (c == nullptr) continue;
        for (int kind = 9; kind <= 34; ++kind) {
          int dx, dy, dz;
          KindOffset(kind, dx, dy, dz);
          const int nx = x + dx, ny = y + dy, nz = z + dz;
          if (nx < 0 || ny < 0 || nz < 0 || nx >= sx || ny >= sy || nz >= sz) continue;
          Compartment* n = at[(static_cast<size_t>(nz) * sy + ny) * sx + nx];
          if (n != nullptr) c->SetNeigbour(n, kind);
        }
      }
  list->neigbourhoodType = 26;
  if (table != nullptr) table->swap(at);
  return list;
}

// The compartment at a voxel, or null.
inline Compartment* At(const std::vector<Compartment*>& table, const DataCube& cube, int x, int y,
                       int z) {
  return table[(static_cast<size_t>(z) * cube.size[2] + y) * cube.size[1] + x];
}

inline void SetBody(CompartmentList& list, Compartment* c) {
  list.body = c;
  c->flags |= BODY;
}

}  // namespace treetest
