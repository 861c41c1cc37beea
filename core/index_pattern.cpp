#include "core/index_pattern.h"

#include <cstdio>
#include <cstring>

namespace {

// Widths and precisions beyond this make no file name.
constexpr int kMaxDigits = 99;

// Reads a decimal number of at most two digits; false when it is longer.
bool ReadCount(const char*& p) {
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 2) return false;
    ++p;
  }
  return true;
}

}  // namespace

// The field is checked piece by piece and a format is rebuilt from those
// pieces alone, with the length dropped since the number is an int; only
// that rebuilt format reaches snprintf.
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
    std::string spec = "%";
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) spec += *p++;
    const char* from = p;
    if (!ReadCount(p)) return false;
    spec.append(from, p);
    if (*p == '.') {
      from = p++;
      if (!ReadCount(p)) return false;
      spec.append(from, p);
    }
    if (*p == 'h' || *p == 'l') {
      const char l = *p++;
      if (*p == l) ++p;
    } else if (*p == 'j' || *p == 'z' || *p == 't') {
      ++p;
    }
    if (*p == '\0' || std::strchr("diouxX", *p) == nullptr) return false;
    // The alternate form is defined for octal and hexadecimal only.
    if ((*p == 'd' || *p == 'i') && spec.find('#') != std::string::npos) return false;
    spec += *p;
    char buffer[2 * kMaxDigits + 32];
    const bool is_unsigned = *p != 'd' && *p != 'i';
    const int n = is_unsigned
                      ? std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned>(i))
                      : std::snprintf(buffer, sizeof buffer, spec.c_str(), i);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    out.append(buffer, static_cast<size_t>(n));
    ++fields;
  }
  return fields <= 1;
}
