/*
 * Keeps the compartments of one level and the secondary views on them: shell buckets, termination
 * list, branch list and body. Additions change only the sequence and the count, while removals run
 * through eraseElement, so the views follow. The filters reduceList and deleteNonConnected rely on
 * flags or distances that must be complete before the first removal. arrangeList rebuilds the
 * buckets from the shell values.
 */
#include "tree/compartment_list.h"

#include <algorithm>
#include <iostream>

int CompartmentList::IDCounter = 0;

int CompartmentList::EmptyCallBackFunction(int) { return 0; }

CompartmentList::CompartmentList(DataCube* c, int lev)
    : CompartmentList(c, lev, &CompartmentList::EmptyCallBackFunction) {}

// A null callback is replaced by the no-op, so `callback` can be called without a test.
CompartmentList::CompartmentList(DataCube* c, int lev, int (*cb)(int))
    : neigbourhoodType(6),
      callback(cb != nullptr ? cb : &CompartmentList::EmptyCallBackFunction),
      cube(c),
      nrOfCompartments(0),
      id(IDCounter++),
      level(lev),
      maxShell(0),
      body(nullptr),
      cellbody(nullptr) {}

CompartmentList::~CompartmentList() {
  // Must run while the members are alive, since it writes into each bucketed compartment.
  DropBuckets();
  buttonCompList.clear();
  linkCompList.clear();
  body = nullptr;
  // Links among the members need no unlinking, only those to compartments
  // of other lists (fathers, sons) do.
  for (Compartment* c : compartments)
    if (c != nullptr) c->dying_ = true;
  for (Compartment* c : compartments)
    if (c != nullptr) c->UnlinkFromSurvivors();
  // Each one's successor is read before it goes.
  for (auto it = compartments.begin(); it != compartments.end();) delete *it++;
  compartments.clear();
}

void CompartmentList::DropBuckets() {
  for (auto& bucket : shellBuckets)
    for (Compartment* c : bucket) c->BucketShell() = -1;
  shellBuckets.clear();
}

// Takes a compartment about to be freed out of everything of this list that
// refers to it.
void CompartmentList::Forget(Compartment* c) {
  if (body == c) body = nullptr;
  // The compartment itself records its bucket, so no search over the shells is needed; -1 means it
  // is in none.
  if (c->BucketShell() >= 0 && c->BucketShell() < static_cast<int>(shellBuckets.size())) {
    shellBuckets[c->BucketShell()].erase(c);
    c->BucketShell() = -1;
  }
  if (!buttonCompList.empty()) buttonCompList.remove(c);
  if (!linkCompList.empty()) linkCompList.remove(c);
}

int CompartmentList::addElementFront(Compartment* c) {
  if (c == nullptr) return 1;
  compartments.push_front(c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::addElementEnd(Compartment* c) {
  if (c == nullptr) return 1;
  compartments.push_back(c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::insertElement(CompartmentSequence::iterator position, Compartment* c) {
  if (c == nullptr) return 1;
  compartments.insert(position, c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::deleteElement(CompartmentSequence::iterator position) {
  eraseElement(position);
  return 0;
}

// The sequence keeps its neighbour handles inside the compartment, so the entry is unhooked and
// its successor fetched before the delete.
CompartmentSequence::iterator CompartmentList::eraseElement(CompartmentSequence::iterator position) {
  Compartment* c = *position;
  auto next = compartments.erase(position);
  Forget(c);
  delete c;
  --nrOfCompartments;
  return next;
}

// Needs three separate passes: SINGLE depends on the neighbours' surface flags, so these must be
// set for the whole list first, and nothing may be erased until every SINGLE test has seen its
// neighbours.
int CompartmentList::reduceList(double threshold) {
  for (Compartment* c : compartments) c->IsThereStructureOnMySurface(threshold);
  for (Compartment* c : compartments) c->AmIASingleOrDoIHaveNeigbours();
  for (auto it = compartments.begin(); it != compartments.end();) {
    Compartment* c = *it;
    if (!(c->flags & STRUCTUREONMYSURFACE) || (c->flags & SINGLE))
      it = eraseElement(it);
    else
      ++it;
  }
  return 0;
}

int CompartmentList::EvaluateAndSetNeigboursForList() {
  for (Compartment* c : compartments) c->FindAndSetMyNeigbours6();
  neigbourhoodType = 6;
  return 0;
}

int CompartmentList::SetNeigbours27() {
  if (neigbourhoodType >= 7) {
    std::cout << "List is already a " << neigbourhoodType << " neigborhood list\n";
    return 1;
  }
  for (Compartment* c : compartments) c->FindAndSetMyNeigbours27();
  neigbourhoodType = 26;
  return 0;
}

// maxShell is only raised here, never lowered, and the relaxation may leave it one too high: a
// body at shell 0 with one neighbour at shell 1 gives maxShell 2, hence three buckets with the
// last one empty.
int CompartmentList::arrangeList() {
  for (Compartment* c : compartments)
    if (!(c->flags & NOTCONNECTED) && c->shell != kNotReached) maxShell = std::max(maxShell, c->shell);
  DropBuckets();
  shellBuckets.resize(static_cast<size_t>(maxShell) + 1);
  for (Compartment* c : compartments) {
    if (c->flags & NOTCONNECTED) continue;
    // never a shell number; keeps the index in range
    if (c->shell < 0 || c->shell == kNotReached) continue;
    shellBuckets[c->shell].push_back(c);
    c->BucketShell() = c->shell;
  }
  return 0;
}

int CompartmentList::deleteNonConnected() {
  for (auto it = compartments.begin(); it != compartments.end();) {
    Compartment* c = *it;
    // Tests `distance` alone; the shell relaxation writes `shell` instead, so a compartment
    // reached only by that still counts as unreached here.
    if (c->distance >= kNotReached) {
      if (!(c->flags & ENDPOINT)) {
        it = eraseElement(it);
        continue;
      }
      std::cout << "Warning try to delete Endpoint Compartment!!!!\n";
    }
    ++it;
  }
  return 0;
}

int CompartmentList::ResetNrOfPassingThroughAndBifurcationFlag() {
  for (Compartment* c : compartments) {
    c->nrOfPassingThrough = 0;
    c->nrOfBifurcations = 0;
    // Other flags survive: 0xA0 (ENDPOINT with JUNCTION) becomes 0x20.
    c->flags &= ~JUNCTION;
  }
  return 0;
}
