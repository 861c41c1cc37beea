#pragma once

#include <ostream>

// Writes the message text of an error code, without a line end of its own.
// Codes without a text print as "Error Nr." and the number.
std::ostream& errorcodeCallback(std::ostream& stream, int code);

// The text of a code, or nullptr when the code has none.
const char* ErrorCodeText(int code);

// Reports a failed step the programs' way: the step's line, then "Error:"
// and the code's text on the next line. Returns the exit status 1.
int ReportStepError(std::ostream& stream, const char* line, int code);
