#pragma once

#include <iostream>

#include "core/command_line_parser.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"

// Command line of the volume dumpers: input volume file and output name,
// the option h for the usage. Returns -1 when the run goes on, else the
// exit status.
inline int ParseDumpCommandLine(int argc, char** argv, argwise::command_line_parser& parser) {
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);
  const char* usage = "Usage: cubedump inputfilename.nih outputfilename\n";
  if (argc < 2) {
    std::cout << usage;
    return 0;
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 2, usage);
  if (files >= 0) return files;
  if (RefuseCutArgument(std::cout, parser)) return 1;
  if (AsksForHelp(parser)) {
    std::cout << usage;
    return 0;
  }
  return -1;
}
