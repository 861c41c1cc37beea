/*
 * Scales, clears, indexes and prints the 27 coefficients, which the constructor leaves unset, so
 * clear or a full set of assignments must come before anything that reads them.
 */
#include "extras/stencil3d27.h"

#include <cstdlib>
#include <iostream>

const int Stencil3d27::DIAG = 13;
const int Stencil3d27::ELEMS = 27;

void Stencil3d27::multiply(double f) {
  for (double& c : coef) c *= f;
}

void Stencil3d27::clear() {
  for (double& c : coef) c = 0;
}

double& Stencil3d27::operator()(int i) {
  // The unsigned cast lets one comparison catch both ends: -1 turns into a huge value above 26.
  if (static_cast<unsigned>(i) > 26u) {
    std::cout << "Stencil3d27: Tried to acess to entry number " << i << '\n'
              << "possible are [ 0 ... 26 ]" << '\n';
    std::cout.flush();
    std::exit(1);
  }
  return coef[i];
}

std::ostream& Stencil3d27::print() {
  static const char* const kLabels[27] = {
      "x-1,y-1,z-1 : ", " x,y-1,z-1 : ", " x+1,y-1,z-1 : ", "x-1,y,z-1   : ", " x,y,z-1   : ",
      " x+1,y,z-1   : ", "x-1,y+1,z-1 : ", " x,y+1,z-1 : ", " x+1,y+1,z-1 : ", "x-1,y-1,z   : ",
      " x,y-1,z   : ", " x+1,y-1,z   : ", "x-1,y,z     : ", " x,y,z     : ", " x+1,y,z     : ",
      "x-1,y+1,z   : ", " x,y+1,z   : ", " x+1,y+1,z   : ", "x-1,y-1,z+1 : ", " x,y-1,z+1 : ",
      " x+1,y-1,z+1 : ", "x-1,y,z+1   : ", " x,y,z+1   : ", " x+1,y,z+1   : ", "x-1,y+1,z+1 : ",
      " x,y+1,z+1 : ", " x+1,y+1,z+1 : "};
  std::ostream& os = std::cout;
  os << "Stencil3d27\n";
  for (int line = 0; line < 9; ++line) {
    for (int dx = 0; dx < 3; ++dx) os << kLabels[3 * line + dx] << coef[3 * line + dx];
    os << '\n';
  }
  return os;
}
