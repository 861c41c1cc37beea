#include "core/index_pattern.h"

#include <cstddef>

// Puts i into the pattern's one integer field (%d or %i with optional zero
// flag and width). The pattern is never handed to printf as a format.
bool FormatIndexPattern(const char* pattern, int i, std::string& out) {
  out.clear();
  int fields = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    bool zero = false;
    if (*p == '0') {
      zero = true;
      ++p;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9' && width < 100) width = width * 10 + (*p++ - '0');
    if (*p != 'd' && *p != 'i') return false;
    // Zero padding goes after the sign, as printf puts it.
    std::string digits = std::to_string(i);
    const size_t sign = (zero && i < 0) ? 1 : 0;
    while (static_cast<int>(digits.size()) < width)
      digits.insert(digits.begin() + static_cast<std::ptrdiff_t>(sign), zero ? '0' : ' ');
    out += digits;
    ++fields;
  }
  return fields <= 1;
}
