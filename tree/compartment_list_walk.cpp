// The neuron tree: a walk from every termination down the distance field to
// the body, with a Link at every compartment where walks meet.
#include "tree/compartment_list.h"

#include <iostream>

#include "tree/link.h"
#include "tree/structure.h"

int CompartmentList::WalkFromButtonsToBodyAndCreateNeuronStructure() {
  std::ostream& out = std::cout;
  // The walk runs on the thinned graph.
  ResetDistancesFromBody();
  if (CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction() != 0) return 1;

  for (Compartment* t : buttonCompList) {
    if (t->MarchToAndAddPassingThroughs(body) != 0) {
      out << "Colud not find way for Termination Comp:\n" << *t;
      return 1;
    }
    out << "Create new button structure...";
    Structure* button = treeStore.Add(new Button());
    button->SetCompartment(t);
    t->structure = button;
    out << "..done\n";
  }

  out << "Create Cellbody!\n";
  cellbody = static_cast<Cellbody*>(treeStore.Add(new Cellbody()));
  cellbody->SetCompartment(body);
  body->structure = cellbody;

  out << "Create list for links\n";
  out << "The cellbody compartent is connected to root link and to the cellbody structure\n";
  for (Compartment* c : compartments) {
    if (!(c->flags & JUNCTION)) continue;
    linkCompList.push_back(c);
    Link* link = treeStore.Add(new Link());
    link->compartment = c;
    c->link = link;
  }

  out << "walk from button to nearest link and connect button via dendrite structure with link\n";
  for (Compartment* t : buttonCompList) {
    std::list<Compartment*> path;
    Compartment* reached = t->MarchToNext(JUNCTION, path);
    if (reached == nullptr) {
      out << "Colud not find way to for Comp:\n" << *t;
      return 1;
    }
    if (t->structure == nullptr) {
      out << "This button has no structure!:\n" << *t;
      return 1;
    }
    if (reached->link == nullptr) {
      out << "This linkComp has no link!:\n" << *reached;
      return 1;
    }
    reached->link->AddDistalStructure(t->structure);
    t->structure->SetProximalLink(reached->link);
    t->structure->path = path;
  }

  out << "walk from link to link and connect them via a dendrite structure\n";
  for (Compartment* j : linkCompList) {
    if (j->link == nullptr) {
      out << "This LinkComp has no link!:\n" << *j;
      return 1;
    }
    if (j == body) {
      out << "Now connect cellbody structure with root link and vice versa\n";
      j->link->SetProximalStructure(cellbody);
      cellbody->SetDistalLink(j->link);
      continue;
    }
    std::list<Compartment*> path;
    Compartment* reached = j->MarchToNext(JUNCTION, path);
    if (reached == nullptr) {
      out << "Colud not find way to Link for Comp:\n" << *j;
      return 1;
    }
    if (reached->link == nullptr) {
      out << "This linkComp has no link!:\n" << *reached;
      return 1;
    }
    Structure* dendrite = treeStore.Add(new Dendrite());
    dendrite->SetProximalLink(reached->link);
    dendrite->SetDistalLink(j->link);
    dendrite->path = path;
    reached->link->AddDistalStructure(dendrite);
    j->link->SetProximalStructure(dendrite);
  }

  out << "Finished reconstruction\n";
  return 0;
}
