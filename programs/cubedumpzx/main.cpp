// cubedumpzx: an NIH volume file into raw bytes with x and z exchanged
// (z fastest), the order of the OpenDX data.
#include <iostream>
#include <string>

#include "pipeline/error_codes.h"
#include "programs/common/dump_command_line.h"
#include "programs/common/file_names.h"
#include "volume/datacube.h"

int main(int argc, char** argv) {
  DataCube cube(3);
  argwise::command_line_parser parser;
  const int status = ParseDumpCommandLine(argc, argv, parser);
  if (status >= 0) return status;

  const char* input = parser.file_names[0];
  const std::string output = std::string(parser.file_names[1]) + "ZXchanged";
  const std::string info = std::string(parser.file_names[1]) + ".info.txt";
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  int code = cube.ReadFromNIH(input);
  if (code != 0) return ReportFileStepError(std::cout, "Error durring read!", code);

  std::cout << info;
  code = cube.writeRAWZXSwitched(output.c_str(), info.c_str());
  if (code != 0) {
    std::cout << '\n';
    return ReportFileStepError(std::cout, "Error durring write!", code);
  }
  return 0;
}
