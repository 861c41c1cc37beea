#include "tree/compartment.h"

#include <limits>

namespace {

// Every step lowers the distance, so a march ends by itself; the limit only
// keeps the step counter in range.
constexpr int kMaxSteps = std::numeric_limits<int>::max();

constexpr short kFaceKinds[6] = {17, 18, 20, 21, 25, 34};

}  // namespace

// The neighbour strictly closer to the body than everything seen before,
// scanning the kinds in ascending order; null at a dead end.
template <int kFaces>
Compartment* Compartment::DownhillStep() const {
  Compartment* best = nullptr;
  int smallest = distance;
  if constexpr (kFaces == 6) {
    for (short k : kFaceKinds) {
      Compartment* n = GetConnection(k);
      if (n != nullptr && n->distance < smallest) {
        smallest = n->distance;
        best = n;
      }
    }
  } else {
    connections.ForEachNewestNeighbour([&](short, uint32_t h) {
      Compartment* n = CompartmentPool::At(h);
      if (n != nullptr && n->distance < smallest) {
        smallest = n->distance;
        best = n;
      }
    });
  }
  return best;
}

template <int kFaces>
int Compartment::MarchAdding(Compartment* target) {
  Compartment* current = this;
  for (int steps = 0;; ++steps) {
    if (current == target) {
      target->addPassingThrough(this);
      target->flags |= JUNCTION;
      return 0;
    }
    if (steps >= kMaxSteps) return 1;
    Compartment* next = current->DownhillStep<kFaces>();
    if (next == nullptr) return 1;
    if (next->nrOfPassingThrough >= current->nrOfPassingThrough) next->flags |= JUNCTION;
    next->addPassingThrough(this);
    current = next;
  }
}

int Compartment::MarchToAndAddPassingThroughs(Compartment* target) {
  return MarchAdding<26>(target);
}

int Compartment::MarchTo6(Compartment* target) { return MarchAdding<6>(target); }

int Compartment::MarchToCalcNrOfPasingThrouhAndDetectBifurations(Compartment* target) {
  Compartment* current = this;
  for (int steps = 0;; ++steps) {
    if (current == target) {
      ++target->nrOfBifurcations;
      target->flags |= JUNCTION;
      return 0;
    }
    if (steps >= kMaxSteps) return 1;
    Compartment* next = current->DownhillStep<26>();
    if (next == nullptr) return 1;
    if (next->nrOfPassingThrough >= current->nrOfPassingThrough) {
      ++next->nrOfBifurcations;
      next->flags |= JUNCTION;
    }
    current = next;
  }
}

template <int kFaces>
Compartment* Compartment::MarchNext(int mask, std::list<Compartment*>& path) {
  Compartment* current = this;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    Compartment* next = current->DownhillStep<kFaces>();
    if (next == nullptr) return nullptr;
    path.push_back(next);
    if (next->flags & mask) return next;
    current = next;
  }
  return nullptr;
}

Compartment* Compartment::MarchToNext(int mask, std::list<Compartment*>& path) {
  return MarchNext<26>(mask, path);
}

Compartment* Compartment::MarchToNext6(int mask, std::list<Compartment*>& path) {
  return MarchNext<6>(mask, path);
}

Compartment* Compartment::MarchtToNextAndMeasureDistance(int mask, int& length) {
  length = 0;
  Compartment* current = this;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    Compartment* next = current->DownhillStep<26>();
    if (next == nullptr) return nullptr;
    // From an unreached start the first step alone spans kNotReached.
    const long long longer = static_cast<long long>(length) + current->distance - next->distance;
    length = longer < kNotReached ? static_cast<int>(longer) : kNotReached;
    if (next->flags & mask) return next;
    current = next;
  }
  return nullptr;
}
