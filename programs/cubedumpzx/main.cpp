// cubedumpzx: an NIH volume file into raw bytes with x and z exchanged
// (z fastest), the order of the OpenDX data.
#include <cstring>
#include <iostream>
#include <string>

#include "core/command_line_parser.h"
#include "pipeline/error_codes.h"
#include "volume/datacube.h"

int main(int argc, char** argv) {
  DataCube cube(3);
  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  const char* usage = "Usage: cubedump inputfilename.nih outputfilename\n";
  if (argc < 2) {
    std::cout << usage;
    return 0;
  }
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    if (std::strcmp(parser.options[i].name, "h") == 0 || parser.file_count == 0) {
      std::cout << usage;
      return 0;
    }
  }
  if (parser.file_count < 2) {
    std::cout << "Error Outputfile not set use -h for help.\n";
    return 1;
  }

  const char* input = parser.file_names[0];
  const std::string output = std::string(parser.file_names[1]) + "ZXchanged";
  const std::string info = std::string(parser.file_names[1]) + ".info.txt";
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  int code = cube.ReadFromNIH(input);
  if (code != 0) {
    std::cout << "Error durring read!\n" << "Error:";
    errorcodeCallback(std::cout, code) << '\n';
    return 1;
  }

  std::cout << info;
  code = cube.writeRAWZXSwitched(output.c_str(), info.c_str());
  if (code != 0) {
    std::cout << '\n' << "Error durring write!\n" << "Error:";
    errorcodeCallback(std::cout, code) << '\n';
    return 1;
  }
  return 0;
}
