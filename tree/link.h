#pragma once

#include <list>

class Compartment;
class Structure;

// A junction of the neuron tree: the structure towards the body and the
// structures that start here.
class Link {
 public:
  static int IDCounter;  // the first link gets 1

  char name[40];
  int id;
  Compartment* compartment;  // the junction; set by the walk
  Structure* proximalStructure;
  std::list<Structure*> distalStructures;  // in the order they were added

  Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  int SetProximalStructure(Structure* s);
  int AddDistalStructure(Structure* s);
  int SetName(char* text);
  int IsThisMyName(char* text) const;
  // measureRadii of every distal structure; 1 at the first failure.
  int measureRadii(double threshold);
};
