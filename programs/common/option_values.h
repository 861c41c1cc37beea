#pragma once

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "core/command_line_parser.h"
#include "pipeline/options.h"

// Option values and file names as every program takes them from its
// command line. A value is empty (skipped), no number (refused) or stored;
// a number must fill the whole value, blanks around it aside.
enum ScanResult { kEmpty, kNoNumber, kStored };

inline bool IsBlankText(const char* p) {
  for (; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

// base 10 takes decimal digits only; base 0 also takes 0x (hexadecimal) and
// a leading 0 (octal), as the conversion "%i" does.
inline ScanResult ScanInt(const char* value, int& out, int base = 10) {
  if (IsBlankText(value)) return kEmpty;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(value, &end, base);
  if (end == value || errno == ERANGE || v < INT_MIN || v > INT_MAX || !IsBlankText(end))
    return kNoNumber;
  out = static_cast<int>(v);
  return kStored;
}

// Values beyond a double's range, inf and nan are no numbers; a value too
// small for its type rounds towards 0 and is kept.
inline ScanResult ScanDouble(const char* value, double& out) {
  if (IsBlankText(value)) return kEmpty;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(value, &end);
  if (end == value || !std::isfinite(v) || !IsBlankText(end)) return kNoNumber;
  out = v;
  return kStored;
}

inline ScanResult ScanFloat(const char* value, float& out) {
  double v = 0;
  const ScanResult r = ScanDouble(value, v);
  if (r != kStored) return r;
  if (std::fabs(v) > 3.4028234663852886e38) return kNoNumber;
  out = static_cast<float>(v);
  return kStored;
}

inline int PrintNoNumber(std::ostream& out, const argwise::option& o) {
  out << "Error Value of -" << o.name << " is no number use -h for help.\n";
  return 1;
}

inline int PrintTooLarge(std::ostream& out, const argwise::option& o, int largest) {
  out << "Error Value of -" << o.name << " is too large (up to " << largest
      << ") use -h for help.\n";
  return 1;
}

inline int PrintTooSmall(std::ostream& out, const argwise::option& o, int smallest, int largest) {
  out << "Error Value of -" << o.name << " is too small (from " << smallest << " up to "
      << largest << ") use -h for help.\n";
  return 1;
}

// An absolute path is taken for an option: says how to give it instead.
inline void PrintSlashHint(std::ostream& out) {
  out << "Arguments beginning with / are options: give file names as relative paths.\n";
}

// A cut argument would name another file or value than the one given:
// prints a line for the first one and returns true.
inline bool RefuseCutArgument(std::ostream& out, const argwise::command_line_parser& parser) {
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    if (parser.options[i].cut) {
      out << "Error Option -" << parser.options[i].name
          << "... is too long (names up to 14, values up to 95 characters) use -h for help.\n";
      if (parser.options[i].slash) PrintSlashHint(out);
      return true;
    }
  }
  for (unsigned int i = 0; i < parser.file_count; ++i) {
    if (parser.file_name_cut[i]) {
      out << "Error Filename " << parser.file_names[i]
          << "... is too long (up to 254 characters) use -h for help.\n";
      return true;
    }
  }
  return false;
}

// The option blocks hold names of up to 99 characters.
inline bool RefuseLongOptionName(std::ostream& out, const char* name) {
  if (std::strlen(name) <= kOptionNameLength) return false;
  out << "Error Filename " << name << " is too long (up to " << kOptionNameLength
      << " characters) use -h for help.\n";
  return true;
}
