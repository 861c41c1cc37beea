/*
 * Passes the options on to the newest level and returns its result, or 1 when no level exists.
 */
#include <iostream>

#include "filter/filter_options.h"
#include "tree/multi_compartment_list.h"

int MultiCompartmentList::filter(FilterOptions& options) {
  CompartmentList* newest = Finest();
  if (newest == nullptr) {
    std::cout << "MultiCompartmentList::filter: There is no level to filter!\n";
    return 1;
  }
  return newest->filter(options);
}
