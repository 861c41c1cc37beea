#pragma once

#include <memory>
#include <vector>

#include "tests/support/new_cube.h"
#include "tree/compartment.h"
#include "tree/compartment_list.h"
#include "volume/datacube.h"

// Small cubes and graphs written by the tree tests.
struct Voxel {
  int x, y, z;
};

inline std::unique_ptr<DataCube> MakeCube(int sx, int sy, int sz, double dx = 1.0, double dy = 1.0,
                                          double dz = 1.0) {
  return NewCube(sx, sy, sz, dx, dy, dz);
}

inline void SetVoxels(DataCube& cube, const std::vector<Voxel>& voxels, float v = 1.0f) {
  for (const Voxel& p : voxels) cube(p.x, p.y, p.z) = v;
}

inline Compartment* CompartmentAt(const CompartmentList& list, int x, int y, int z) {
  for (Compartment* c : list.compartments)
    if (c->start[1] == x && c->start[2] == y && c->start[3] == z) return c;
  return nullptr;
}

#include "tree/multi_compartment_list.h"

// The finest level of a cube with the body and the given terminations set by
// hand, as the termination search would leave them.
inline std::unique_ptr<MultiCompartmentList> GraphWithTerminations(
    DataCube& cube, Voxel body, const std::vector<Voxel>& terminations) {
  auto m = std::make_unique<MultiCompartmentList>(&cube);
  m->createFinestCompartmentListFromScratch();
  Vector<int> p(3);
  p[1] = body.x;
  p[2] = body.y;
  p[3] = body.z;
  m->SetBodyDirectFromFinestList(p);
  for (const Voxel& t : terminations) {
    Compartment* c = CompartmentAt(*m->Finest(), t.x, t.y, t.z);
    if (c == nullptr) continue;
    c->flags |= ENDPOINT;
    m->Finest()->buttonCompList.push_back(c);
  }
  return m;
}
