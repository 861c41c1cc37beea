#pragma once

#include <ostream>

#include "core/array.h"
#include "tree/link.h"
#include "tree/structure.h"
#include "volume/datacube.h"

// Writers of the neuron tree, each a depth-first walk from a structure
// through its links. They expect measured radii (Structure::measureRadii).

// NEURON commands of the structure and its subtree: one section per structure,
// each point with x, y, z in physical units and the diameter, twice the
// measured radius.
std::ostream& operator<<(std::ostream& os, Structure const& s);
std::ostream& operator<<(std::ostream& os, Link const& l);

// Points of an OpenDX line object: one radius and one position line per
// point, one connection line per segment. `counter` is the index of the last
// point written (start it at -1); the first point of a section is joined to
// point `parent`.
int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& connections,
                    int& counter, int& parent, Structure const& s);
int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& connections,
                    int& counter, Link const& l);

// Paints the tree as balls of 1.0 in voxel units.
int writeToDataCube(DataCube* cube, Structure const& s);
int writeToDataCube(DataCube* cube, Link const& l);
int drawBall(DataCube* cube, Vector<double> centre, double radius);
