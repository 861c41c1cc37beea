#include "core/index_pattern.h"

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
    std::string digits = std::to_string(i);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), zero ? '0' : ' ');
    out += digits;
    ++fields;
  }
  return fields <= 1;
}
