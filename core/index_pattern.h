#pragma once

#include <string>

// File-name patterns with one integer field ("slice%03d.ppm") come from
// callers and command lines. This fills the field without ever handing the
// pattern to printf: plain text, "%%", and at most one integer conversion
// (d, i, o, u, x or X with flags, width, precision and length) are
// accepted; anything else returns false.
bool FormatIndexPattern(const char* pattern, int i, std::string& out);
