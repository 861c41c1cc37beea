/*
 * Builds the sections of the neuron tree and measures their radii. Links, compartments and path
 * entries are plain pointers that nothing here frees. measureRadii recurses through the distal
 * link, so path and links must be set before it runs.
 */
#include "tree/structure.h"

#include <cstring>
#include <iostream>

#include "tree/compartment.h"
#include "tree/link.h"

int Structure::IDCounter = 0;

Structure::Structure() : Structure(0) {}

Structure::Structure(int k)
    : id(++IDCounter),
      kind(k),
      proximalLink(nullptr),
      distalLink(nullptr),
      reserved(0),
      compartment(nullptr) {
  std::strcpy(name, "noName");
}

Structure::~Structure() {
  path.clear();
  radii.clear();
  points.clear();
}

// Cuts the text to 39 characters and ends it by hand, since strncpy leaves a full buffer
// unterminated; null gives an empty name.
int Structure::SetName(char* text) {
  std::strncpy(name, text != nullptr ? text : "", sizeof(name) - 1);
  name[sizeof(name) - 1] = '\0';
  return 0;
}

int Structure::IsThisMyName(char* text) const {
  return text != nullptr && std::strcmp(name, text) == 0 ? 1 : 0;
}

int Structure::SetCompartment(Compartment* c) {
  compartment = c;
  return 0;
}

int Structure::SetProximalLink(Link* l) {
  proximalLink = l;
  return 0;
}

int Structure::SetDistalLink(Link* l) {
  distalLink = l;
  return 0;
}

int Structure::addPoint3D(Vector<double>& p) {
  points.push_back(p);
  return 0;
}

int Structure::measureRadii(double threshold) {
  if (kind == 2 && distalLink != nullptr) compartment = distalLink->compartment;
  std::cout << "Measure radii\n";
  for (Compartment* c : path) radii.push_back(c->CalculateRadius(threshold, 1));
  // The own radius goes in last because the writers count radii from the back of the list.
  if (compartment != nullptr) radii.push_back(compartment->CalculateRadius(threshold, 1));
  return distalLink != nullptr ? distalLink->measureRadii(threshold) : 0;
}
