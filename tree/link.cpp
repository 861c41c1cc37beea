/*
 * Holds a tree junction's name and its structures by plain pointer, deleting none of them, and
 * passes radius measurement on to the distal ones.
 */
#include "tree/link.h"

#include <cstring>

#include "tree/structure.h"

int Link::IDCounter = 0;

Link::Link() : id(++IDCounter), compartment(nullptr), proximalStructure(nullptr) {
  std::strcpy(name, "noName");
}

int Link::SetProximalStructure(Structure* s) {
  proximalStructure = s;
  return 0;
}

int Link::AddDistalStructure(Structure* s) {
  distalStructures.push_back(s);
  return 0;
}

int Link::SetName(char* text) {
  std::strncpy(name, text != nullptr ? text : "", sizeof(name) - 1);
  // strncpy adds no terminator once the text fills the 39 bytes it may write.
  name[sizeof(name) - 1] = '\0';
  return 0;
}

int Link::IsThisMyName(char* text) const {
  return text != nullptr && std::strcmp(name, text) == 0 ? 1 : 0;
}

int Link::measureRadii(double threshold) {
  for (Structure* s : distalStructures)
    if (s->measureRadii(threshold) != 0) return 1;
  return 0;
}
