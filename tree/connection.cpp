/*
 * Prints a connection as text without reading either compartment.
 */
#include "tree/connection.h"

std::ostream& operator<<(std::ostream& os, const Connection& c) {
  // The casts make the stream print bare addresses, so either end may be null.
  os << "----Connection----\n"
     << "Kind:" << c.kind << '\n'
     << "From:" << static_cast<const void*>(c.from) << '\n'
     << "To:" << static_cast<const void*>(c.to) << '\n'
     << "-------------------\n";
  return os;
}
