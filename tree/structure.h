#pragma once

#include <list>

#include "core/array.h"

class Compartment;
class Link;

// One section of the neuron tree: the cell body, a dendrite between two
// junctions, or a button from a junction to a dendrite termination.
class Structure {
 public:
  static int IDCounter;  // ids 1, 2, 3, ... over all kinds

  char name[40];
  int id;
  int kind;               // 0 plain, 1 Cellbody, 2 Dendrite, 3 Button
  Link* proximalLink;     // towards the body; null for the cell body
  Link* distalLink;       // away from the body; null for a button
  int reserved;           // nothing reads it
  Compartment* compartment;  // termination, body, or (once measured) distal junction
  std::list<Compartment*> path;  // walking order, ending with the junction reached
  std::list<double> radii;       // one per path compartment, then the own one
  std::list<Vector<double>> points;

  Structure();
  ~Structure();
  Structure(const Structure&) = delete;
  Structure& operator=(const Structure&) = delete;

  int SetName(char* text);
  int IsThisMyName(char* text) const;
  int SetCompartment(Compartment* c);
  int SetProximalLink(Link* l);
  int SetDistalLink(Link* l);
  int addPoint3D(Vector<double>& p);

  // Radii by ball growing at every path compartment and the own one, then
  // down the subtree.
  int measureRadii(double threshold);

 protected:
  explicit Structure(int kind);
};

class Cellbody : public Structure {
 public:
  Cellbody() : Structure(1) {}
};

class Dendrite : public Structure {
 public:
  Dendrite() : Structure(2) {}
};

class Button : public Structure {
 public:
  Button() : Structure(3) {}
};
