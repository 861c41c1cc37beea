#pragma once

#include "core/array.h"

// A labelled voxel position that a front end shows and edits: a detected
// dendrite termination, or one the user adds.
class Mark {
 public:
  // 0 from the default constructor, 1 for marks made from terminations.
  enum State { MARK_UNSET = 0, MARK_TERMINATION = 1 };

  static int idCounter;

  int alive;            // set to 1, copied, read by nothing
  char label[40];       // "label id:<id>" after construction
  State state;
  int compartmentId;    // id of the compartment the mark stands for, -1 for none
  Vector<int> position; // voxel position (x, y, z)
  int id;               // from idCounter

  Mark();
  Mark(Vector<int>& position, State state, int compartmentId);
  Mark(const Mark&) = default;

  // Copies everything; the label becomes a blank and the other's label, cut
  // to 39 characters.
  int operator=(Mark& other);
  // Writes a blank and the label; the buffer must hold 41 characters.
  int GetMarkLabel(char* buffer);
  // The label becomes a blank followed by the text, cut to 39 characters.
  int SetMarkLabel(char* text);
};
