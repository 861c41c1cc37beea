/*
 * Keeps buttonCompList and the ENDPOINT flag in step as marks are added to or deleted from the
 * compartment list.
 */
#include "tree/compartment_list.h"

#include <iostream>

#include "tree/mark.h"

// Each mark is allocated here and handed over as a raw pointer, so freeing it falls to whoever
// holds the list.
int CompartmentList::createMarkList(std::list<Mark*>& marks) {
  for (Compartment* c : buttonCompList) marks.push_back(new Mark(c->start, Mark::MARK_TERMINATION, c->id));
  return 0;
}

int CompartmentList::AddMark(Mark& mark) {
  std::cout << "Try to add mark at position" << mark.position << '\n';
  for (Compartment* c : compartments) {
    if (!c->IsPointInCompartment(mark.position)) continue;
    // Refusing a compartment that is already an ENDPOINT keeps it from being listed twice.
    if (c->flags & ENDPOINT) {
      mark.compartmentId = -1;
      return 10003;
    }
    if (c->flags & NOTCONNECTED) {
      mark.compartmentId = -1;
      return 10004;
    }
    c->flags |= ENDPOINT;
    buttonCompList.push_back(c);
    mark.compartmentId = c->id;
    return 0;
  }
  mark.compartmentId = -1;
  return 10002;
}

int CompartmentList::DeleteMark(int compartmentId) {
  for (auto it = buttonCompList.begin(); it != buttonCompList.end(); ++it)
    if ((*it)->id == compartmentId) {
      (*it)->flags &= ~ENDPOINT;
      buttonCompList.erase(it);
      return 0;
    }
  return 10002;
}

int CompartmentList::updateButtonCompListWithMarkList(std::list<Mark*>&) { return 0; }
