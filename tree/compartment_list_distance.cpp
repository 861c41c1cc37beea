#include "tree/compartment_list.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

constexpr short kFaceKinds[6] = {17, 18, 20, 21, 25, 34};

// Chamfer weight per kind: 10 face, 14 edge, 17 corner; -1 no neighbour kind.
constexpr int ChamferWeight(int kind) {
  if (kind < 9 || kind > 34) return -1;
  switch (kind) {
    case 17: case 18: case 20: case 21: case 25: case 34:
      return 10;
    case 11: case 14: case 15: case 16: case 27: case 30: case 31: case 32:
      return 17;
    default:
      return 14;
  }
}

}  // namespace

int CompartmentList::ResetDistancesFromBody() {
  for (Compartment* c : compartments) c->distance = kNotReached;
  return 0;
}

int CompartmentList::ChamferDistance101417(int kind) {
  const int w = ChamferWeight(kind);
  if (w < 0) std::cout << "Error, nothing known about kind:" << kind << '\n';
  return w;
}

int CompartmentList::shelModelDistance(int kind) { return kind >= 9 && kind <= 34 ? 1 : 0; }

// Sweeps over a work list: each entry offers its value plus the step weight
// to its neighbours, and an improved neighbour goes to the front of the list,
// to be seen by the next sweep. The sweeps run until nothing improves, so the
// values end as shortest-path lengths (below the ceiling of kNotReached).
template <int kKinds, bool kChamfer, bool kShell>
void CompartmentList::Relax() {
  auto value = [](Compartment* c) -> int& {
    if constexpr (kShell)
      return c->shell;
    else
      return c->distance;
  };
  // A sweep runs from the front of the work list; entries pushed to the front
  // during it wait for the next. `sweep` holds the list back to front.
  std::vector<Compartment*> sweep{body};
  std::vector<Compartment*> pushed;
  value(body) = 0;
  while (!sweep.empty()) {
    const size_t n = sweep.size();
    for (size_t at = n; at-- > 0;) {
      // The entries lie all over the heap: ask early for the compartment a
      // few entries on, and for the connections of a nearer one.
      if (at >= kPrefetchAhead) PrefetchCompartment(sweep[at - kPrefetchAhead]);
      if (at >= kPrefetchAhead / 2) sweep[at - kPrefetchAhead / 2]->connections.PrefetchAll();
      Compartment* p = sweep[at];
      auto offer = [&](Compartment* n, short kind) {
        if (n == nullptr) return;
        if constexpr (kShell) maxShell = std::max(maxShell, p->shell + 1);
        const int candidate = value(p) + (kChamfer ? ChamferWeight(kind) : 1);
        if (candidate < value(n)) {
          value(n) = candidate;
          pushed.push_back(n);
        }
      };
      if constexpr (kKinds == 6) {
        for (short k : kFaceKinds) offer(p->GetConnection(k), k);
      } else {
        p->connections.ForEachNewestNeighbour(
            [&](short k, uint32_t h) { offer(CompartmentPool::At(h), k); });
      }
    }
    sweep.swap(pushed);
    pushed.clear();
  }
  for (Compartment* c : compartments)
    if (value(c) >= kNotReached) c->flags |= NOTCONNECTED;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment() {
  if (body == nullptr) return 1;
  Relax<6, false, false>();
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment27() {
  if (body == nullptr) return 1;
  Relax<26, false, false>();
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction() {
  if (body == nullptr) return 1;
  Relax<26, true, false>();
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment_shellModel() {
  if (body == nullptr) return 1;
  maxShell = 0;
  Relax<26, false, true>();
  return 0;
}

int CompartmentList::CalcualteAndSetIndex_shellModel() {
  arrangeList();
  if (!shellBuckets.empty() && !shellBuckets[0].empty())
    shellBuckets[0].front()->shellIndex.push_front(0);
  int label = 0;
  for (int i = 1; i <= maxShell && i < static_cast<int>(shellBuckets.size()); ++i) {
    for (Compartment* x : shellBuckets[i]) x->shellIndex.push_front(-1);
    for (Compartment* x : shellBuckets[i]) {
      if (x->shellIndex.front() != -1) continue;
      for (short k = 9; k <= 34; ++k) {
        Compartment* n = x->GetConnection(k);
        if (n != nullptr && n->shell == i - 1) x->SetShellIndex(n->shellIndex);
      }
      ++label;
      x->shellIndex.push_front(label);
      SetNeighbourShellIndex(std::list<Compartment*>{x}, i);
    }
  }
  return 0;
}

std::list<Compartment*> CompartmentList::SetNeighbourShellIndex(std::list<Compartment*> start,
                                                                int shell) {
  // Sweeps as in the relaxation: where floods from several starts meet, the
  // one that reaches a compartment first gives it its path. `sweep` holds the
  // work list back to front.
  std::vector<Compartment*> sweep(start.rbegin(), start.rend());
  std::vector<Compartment*> pushed;
  while (!sweep.empty()) {
    for (size_t at = sweep.size(); at-- > 0;) {
      Compartment* p = sweep[at];
      for (short k = 9; k <= 34; ++k) {
        Compartment* n = p->GetConnection(k);
        // A compartment outside the buckets has no -1 to lose (and may have
        // no label at all).
        if (n == nullptr || n->shell != shell || n->shellIndex.empty() ||
            n->shellIndex.front() != -1)
          continue;
        n->SetShellIndex(p->shellIndex);
        pushed.push_back(n);
      }
    }
    sweep.swap(pushed);
    pushed.clear();
  }
  return std::list<Compartment*>();
}
