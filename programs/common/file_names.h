#pragma once

#include <cstring>
#include <ostream>

#include "core/command_line_parser.h"
#include "core/file_error.h"
#include "pipeline/error_codes.h"
#include "programs/common/option_values.h"

// The file names a program needs, checked before its options are taken, so
// that a run which can do nothing never ends as a success.

inline bool AsksForHelp(const argwise::command_line_parser& parser) {
  for (unsigned int i = 0; i < parser.option_count; ++i)
    if (std::strcmp(parser.options[i].name, "h") == 0) return true;
  return false;
}

inline bool AnyOptionBeganWithSlash(const argwise::command_line_parser& parser) {
  for (unsigned int i = 0; i < parser.option_count; ++i)
    if (parser.options[i].slash) return true;
  return false;
}

// A failed read or write the programs' way: the step's line and the code's
// text, then the file and the system's reason when one was noted. Returns
// the exit status 1.
inline int ReportFileStepError(std::ostream& out, const char* line, int code) {
  ReportStepError(out, line, code);
  ReportFileError(out);
  return 1;
}

// With fewer file names than `needed` (1: an input; 2: an input and an
// output) and no option h: a cut argument is refused; otherwise the usage, a
// line naming what is missing and, when an option began with '/', how to
// give an absolute path are printed. Returns the exit status 1 then, and -1
// when the names are there or the help was asked for: the program's own
// walk over its options answers h, as it does with every name given.
inline int RefuseMissingFileNames(std::ostream& out, const argwise::command_line_parser& parser,
                                  unsigned int needed, const char* usage) {
  if (parser.file_count >= needed || AsksForHelp(parser)) return -1;
  if (RefuseCutArgument(out, parser)) return 1;
  out << usage;
  if (parser.file_count == 0 && needed >= 2)
    out << "Error Inputfile and Outputfile not set use -h for help.\n";
  else if (parser.file_count == 0)
    out << "Error Inputfile not set use -h for help.\n";
  else
    out << "Error Outputfile not set use -h for help.\n";
  if (AnyOptionBeganWithSlash(parser)) PrintSlashHint(out);
  return 1;
}
