// cubedump: an NIH volume file into raw bytes in the order cubepack reads.
#include <iostream>

#include "pipeline/error_codes.h"
#include "programs/common/dump_command_line.h"
#include "programs/common/file_names.h"
#include "volume/datacube.h"

int main(int argc, char** argv) {
  DataCube cube(3);
  argwise::command_line_parser parser;
  const int status = ParseDumpCommandLine(argc, argv, parser);
  // Status 0 (usage or help) and 1 (refused arguments) both end the run here; only -1 goes on, and
  // then both file names below are present.
  if (status >= 0) return status;

  const char* input = parser.file_names[0];
  const char* output = parser.file_names[1];
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  int code = cube.ReadFromNIH(input);
  if (code != 0) return ReportFileStepError(std::cout, "Error durring read!", code);
  std::cout << "Cube Readed:\n" << cube << '\n';

  // The info name is fixed rather than built from the output name, so runs in one directory share
  // it.
  code = cube.writeRAW(output, "cubedumpinfo.txt");
  if (code != 0) return ReportFileStepError(std::cout, "Error durring write!", code);
  return 0;
}
