#pragma once

#include <ostream>

// Writes the message text of an error code, without a line end of its own.
// Codes without a text print as "Error Nr." and the number.
std::ostream& errorcodeCallback(std::ostream& stream, int code);

// The text of a code, or nullptr when the code has none.
const char* ErrorCodeText(int code);
