#pragma once

#include <cstddef>
#include <vector>

class Structure;
class Link;

// Owns every structure and link a tree walk makes, so that the tree is freed
// with its compartment list whether the walk finished or stopped half way.
class NeuronTreeStore {
 public:
  NeuronTreeStore() = default;
  ~NeuronTreeStore();
  NeuronTreeStore(const NeuronTreeStore&) = delete;
  NeuronTreeStore& operator=(const NeuronTreeStore&) = delete;

  Structure* Add(Structure* s);
  Link* Add(Link* l);
  void Clear();
  std::size_t NrOfStructures() const { return structures_.size(); }
  std::size_t NrOfLinks() const { return links_.size(); }

 private:
  std::vector<Structure*> structures_;
  std::vector<Link*> links_;
};
