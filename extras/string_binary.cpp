/*
 * Implements a reference-counted string and a checked digit sequence. Copying a String only raises
 * the count in the shared representation; assigning text either replaces the sole holder's text or
 * splits off a new representation. The count is a plain int, so strings sharing a text must not be
 * copied or released from several threads without locking.
 */
#include "extras/string_binary.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

char* CopyText(char const* text) {
  // Null stays null, which keeps a string without text distinct from an empty one.
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// Even a string without text owns a representation, so the other methods can dereference it
// unchecked.
String::String() : representation(new Representation{nullptr, 1}) {}

String::String(char const* text) : representation(new Representation{CopyText(text), 1}) {}

String::String(String const& other) : representation(other.representation) {
  ++representation->count;
}

String::~String() { Release(); }

// Gives up one share and leaves the pointer null, so a caller that lives on must assign a new
// representation at once, as operator= does.
void String::Release() {
  if (--representation->count == 0) {
    delete[] representation->text;
    delete representation;
  }
  representation = nullptr;
}

String& String::operator=(String const& other) {
  // Raising the other's count first keeps a self-assignment alive.
  Representation* shared = other.representation;
  ++shared->count;
  Release();
  representation = shared;
  return *this;
}

String& String::operator=(char const* text) {
  // The copy comes first: the text may be this string's own.
  char* copy = CopyText(text);
  if (representation->count == 1) {
    delete[] representation->text;
    representation->text = copy;
  } else {
    --representation->count;
    representation = new Representation{copy, 1};
  }
  return *this;
}

std::ostream& operator<<(std::ostream& os, String const& s) {
  if (s.representation->text != nullptr) os << s.representation->text;
  os << std::endl;
  return os;
}

std::istream& operator>>(std::istream& is, String& s) {
  char buffer[256];
  buffer[0] = '\0';
  is.get(buffer, sizeof(buffer));
  char next = 0;
  // get stops before the newline or after 255 characters, so the next character decides: a newline
  // means the line fitted and is consumed here, anything else means it was longer. At end of input
  // there is no next character and the text read is kept.
  if (is.get(next) && next != '\n') {
    std::cout << "String operator >>: Input string too long!";
    std::cout.flush();
    std::exit(1);
  }
  s = buffer;
  return is;
}

char* operator>>(String const& s, char*) {
  char const* text = s.representation->text;
  return CopyText(text != nullptr ? text : "");
}

Binary::Binary(int const& length) { digits.Reset(length); }

int Binary::SetZero() {
  for (int i = 1; i <= digits.length; ++i) digits[i] = false;
  return 0;
}

int Binary::SetDigit(int const& index, bool const& digit) {
  // A bool read from memory not written as one may hold another value.
  unsigned char raw;
  std::memcpy(&raw, &digit, 1);
  // Both checks come before SetElement, so a refused call leaves the digits untouched.
  if (raw != 0 && raw != 1) {
    std::cout << "Binary::SetDigit: Digit not in {0,1}!\n";
    return 1;
  }
  if (index < 1) {
    std::cout << "Binary::SetDigit: Index below 1!\n";
    return 1;
  }
  digits.SetElement(index, digit);
  return 0;
}
