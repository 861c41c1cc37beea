#pragma once

#include "core/array.h"
#include "volume/datacube.h"

// Index 0..26 of one voxel of the 3 x 3 x 3 block around a voxel: 0..8 lie
// in slice z + 1, 9..17 in the voxel's own slice (9 is the voxel itself),
// 18..26 in slice z - 1.
typedef int Neigbour;

// Offsets (dx, dy, dz) of every Neigbour index.
extern const int kNeigbourOffset[27][3];

// The cube's value at position + offset(n), 0 outside the cube; -1 for an
// index outside 0..26.
float GetNeigbourOfVoxelNr(Neigbour n, Vector<int> position, DataCube* cube);

// Linear offsets of the 27 neighbours in a 3-D cube, for direct indexing of
// voxels at least one voxel away from every face.
void NeigbourIndexOffsets(const DataCube& cube, long offsets[27]);

// The structural test of one voxel of a 3-D cube: 0 below low, 1 above high,
// else 0.65 if the voxel and at least two of its 26 neighbours lie above the
// mean of the 5 x 5 x 1 box around it plus eps (outside voxels count as 0).
// offsets must come from NeigbourIndexOffsets for this cube.
double StructuralVoxelTest(const DataCube& cube, const long offsets[27], int x, int y, int z,
                           double low, double high, double eps);

// The structural test for x0 <= x < x1 of row (y, z), written to out[x]
// (out points at the start of the row of an output cube).
void StructuralTestRow(const DataCube& cube, const long offsets[27], int x0, int x1, int y,
                       int z, double low, double high, double eps, float* out);

// The structural test of every voxel at least 3 voxels from each face,
// written to the same place in out (a cube of the input's size); the voxels
// nearer a face are left as they are. progress, unless null, is called with
// 100 * z / (sz - 3) before each plane z.
void StructuralTestInside(const DataCube& cube, double low, double high, double eps, DataCube& out,
                          int (*progress)(int));
