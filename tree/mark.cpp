/*
 * Numbers marks from a shared counter starting at 0 and keeps their labels in a fixed 40-byte
 * buffer, where a blank goes before text that is set or assigned.
 */
#include "tree/mark.h"

#include <cstdio>
#include <cstring>

int Mark::idCounter = 0;

namespace {

// label = " " + text, cut to 39 characters; text may be the label itself.
void BlankThen(char (&label)[40], const char* text) {
  char copy[40];
  copy[0] = ' ';
  size_t n = text != nullptr ? std::strlen(text) : 0;
  // Blank, at most 38 bytes of text and the terminator fill the 40 bytes exactly.
  if (n > sizeof(copy) - 2) n = sizeof(copy) - 2;
  if (n > 0) std::memcpy(copy + 1, text, n);
  copy[n + 1] = '\0';
  std::memcpy(label, copy, sizeof(copy));
}

}  // namespace

Mark::Mark()
    : alive(1), state(MARK_UNSET), compartmentId(-1), position(3), id(idCounter++) {
  std::snprintf(label, sizeof(label), "label id:%d", id);
}

Mark::Mark(Vector<int>& p, State s, int compartment)
    : alive(1), state(s), compartmentId(compartment), position(3), id(idCounter++) {
  position = p;
  std::snprintf(label, sizeof(label), "label id:%d", id);
}

int Mark::operator=(Mark& other) {
  // The id is taken over too, so both marks then share it; only the two constructors above draw a
  // new number.
  id = other.id;
  state = other.state;
  position = other.position;
  alive = other.alive;
  compartmentId = other.compartmentId;
  BlankThen(label, other.label);
  return 0;
}

int Mark::GetMarkLabel(char* buffer) {
  buffer[0] = ' ';
  std::memcpy(buffer + 1, label, std::strlen(label) + 1);
  return 0;
}

int Mark::SetMarkLabel(char* text) {
  BlankThen(label, text);
  return 0;
}
