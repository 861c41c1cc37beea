/*
 * Fills and prints the assertion record; the constructor leaves code at its default of 0, and the
 * printed text does not include it.
 */
#include "core/tvk_assertion.h"

tvkAssertion::tvkAssertion(const std::string& r, const std::string& m, const std::string& f,
                           int l)
    : reason(r), message(m), file(f), line(l) {}

tvkAssertion::~tvkAssertion() = default;

std::ostream& operator<<(std::ostream& os, const tvkAssertion& a) {
  os << "Message: " << a.message << '\n'
     << "Reason: " << a.reason << " in" << '\n'
     << "File: " << a.file << ", Line: " << a.line << '\n';
  return os;
}
