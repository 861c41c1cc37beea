// Thinning of a compartment list by deletion templates.
#include "tree/compartment_list.h"

#include <iostream>
#include <string>

#include "tree/primitive.h"
#include "tree/skeletonization.h"

namespace {

// The body, terminations and compartments not reached from the body are
// never deleted, so the skeleton keeps every termination joined to the body.
constexpr int kKept = BODY | ENDPOINT | NOTCONNECTED;

}  // namespace

int CompartmentList::extractSkeleton2() {
  std::ostream& out = std::cout;
  out << "Start to extract... \n";
  Skeletonization skeleton(26);
  out << "Skeletonization starts from 26 Neigbourhood list\n";
  // One scan in list order; after an erase it goes on with the compartment
  // that followed, so deletions change what later compartments see.
  // kAnyCount drops the condition on the number of face neighbours.
  constexpr int kAnyCount = 1 << 30;
  auto scan = [&](int maxNeigbours) {
    int deleted = 0;
    // Only the current compartment is ever erased, so a look-ahead iterator
    // stays valid.
    auto ahead = compartments.begin();
    for (int k = 0; k < kPrefetchAhead && ahead != compartments.end(); ++k) ++ahead;
    for (auto it = compartments.begin(); it != compartments.end();) {
      if (ahead != compartments.end()) PrefetchCompartment(*ahead++);
      Compartment* c = *it;
      if (c->nrOfNeigbours <= maxNeigbours && (c->flags & BOUNDARYCOMP) && !(c->flags & kKept) &&
          skeleton.Deletable26(c)) {
        it = eraseElement(it);
        ++deleted;
      } else {
        ++it;
      }
    }
    return deleted;
  };
  for (;;) {
    MarkBoundaryCompartments(6);
    int deleted = 0;
    for (int j = 1; j <= 6; ++j) deleted += scan(j);
    out << "Deleted in 6 Neigbourhood with less then 2 neigours:" << deleted << " comps.\n";
    if (deleted > 0) continue;

    MarkBoundaryCompartments(18);
    deleted = scan(kAnyCount);
    out << "Deleted in 18 Neigbourhood:" << deleted << " comps.\n";
    if (deleted > 0) continue;

    MarkBoundaryCompartments(26);
    deleted = scan(kAnyCount);
    out << "Deleted in 26 Neigbourhood:" << deleted << " comps.\n";
    if (deleted > 0) continue;
    break;
  }
  callback(100);
  return 0;
}

int CompartmentList::extractSkeleton() {
  std::ostream& out = std::cout;
  out << "Start to extract... \n";
  const bool faces = neigbourhoodType == 6;
  if (!faces) out << "Check neigbourhood\n";
  Skeletonization skeleton(faces ? 6 : 26);
  out << (faces ? "Skeletonization starts from 6 Neigbourhood list\n"
                : "Skeletonization starts from 26 Neigbourhood list\n");
  auto scan = [&]() {
    int deleted = 0;
    for (auto it = compartments.begin(); it != compartments.end();) {
      Compartment* c = *it;
      if ((c->flags & BOUNDARYCOMP) && !(c->flags & kKept) &&
          (faces ? skeleton.IsCompartmentDeleteable(c) != 0 : skeleton.Deletable26(c))) {
        it = eraseElement(it);
        ++deleted;
      } else {
        ++it;
      }
    }
    return deleted;
  };
  int a = 0;
  for (;;) {
    callback(a);
    for (Compartment* c : compartments) c->AmIABoundaryComp();
    const int deleted = scan();
    out << "Deleted " << deleted << " comps.\n";
    if (!faces) {
      out << "Second round with same boundary\n";
      out << "Deleted in second round  " << scan() << " comps.\n";
    }
    a = a + 10 > 100 ? 0 : a + 10;
    if (deleted == 0) break;
  }
  callback(100);
  return 0;
}

int CompartmentList::TestOutPut() {
  Skeletonization skeleton;
  int counter = 0;
  for (Compartment* c : compartments) {
    if (c->nrOfNeigbours > 1) continue;
    ++counter;
    Primitive* p = skeleton.CompartmentToPrimitive(c);
    std::string name =
        "tmp/singleneigbourId" + std::to_string(c->id) + "Nr" + std::to_string(counter) + ".quirv";
    p->writeQuirvA(&name[0]);
    std::cout << *c;
    std::cout << "Skel Returns:" << skeleton.IsPrimitivetDeleteable(p) << '\n';
    delete p;
  }
  return 0;
}
