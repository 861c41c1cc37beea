#pragma once

#include <istream>
#include <ostream>

#include "core/array.h"

// A character string whose text is shared between copies and counted by
// references; the last holder frees it.
class String {
 public:
  struct Representation {
    char* text;  // zero-terminated, or null for no text
    int count;   // Strings sharing this representation
  };

  Representation* representation;

  String();
  // A null pointer gives a string without text.
  String(char const* text);
  String(String const& other);
  ~String();

  String& operator=(String const& other);
  // A sole holder replaces its text; a shared string takes a representation
  // of its own and the other holders keep the old text.
  String& operator=(char const* text);

 private:
  void Release();
};

// The text (empty for a string without text) and an end of line.
std::ostream& operator<<(std::ostream& os, String const& s);
// Reads one line of at most 255 characters; a longer line prints
// "String operator >>: Input string too long!" and ends the process with 1.
std::istream& operator>>(std::istream& is, String& s);
// A new copy of the text (empty for a string without text) that the caller
// frees with delete[]; the second argument is not used.
char* operator>>(String const& s, char* unused);

// A fixed-length sequence of binary digits, digits 1 to length of `digits`.
class Binary {
 public:
  Array<bool> digits;

  // The digits have no defined value until set; a negative length ends the
  // process as Array::Reset does.
  explicit Binary(int const& length);

  int SetZero();
  // Stores the digit at index (1 or above), lengthening the sequence when the
  // index lies beyond its end. An index below 1 lies outside the digits and is
  // refused with a line on standard output: 1, nothing changed.
  int SetDigit(int const& index, bool const& digit);
};
