/*
 * Frees structures and links only in Clear, which the destructor runs too; dropping the pointers
 * afterwards keeps a second Clear from deleting twice.
 */
#include "tree/neuron_tree_store.h"

#include "tree/link.h"
#include "tree/structure.h"

NeuronTreeStore::~NeuronTreeStore() { Clear(); }

Structure* NeuronTreeStore::Add(Structure* s) {
  structures_.push_back(s);
  return s;
}

Link* NeuronTreeStore::Add(Link* l) {
  links_.push_back(l);
  return l;
}

void NeuronTreeStore::Clear() {
  for (Structure* s : structures_) delete s;
  for (Link* l : links_) delete l;
  structures_.clear();
  links_.clear();
}
