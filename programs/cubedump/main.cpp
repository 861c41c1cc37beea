// cubedump: an NIH volume file into raw bytes in the order cubepack reads.
#include <cstring>
#include <iostream>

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
  const char* output = parser.file_names[1];
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  int code = cube.ReadFromNIH(input);
  if (code != 0) {
    std::cout << "Error durring read!\n" << "Error:";
    errorcodeCallback(std::cout, code) << '\n';
    return 1;
  }
  std::cout << "Cube Readed:\n" << cube << '\n';

  code = cube.writeRAW(output, "cubedumpinfo.txt");
  if (code != 0) {
    std::cout << "Error durring write!\n" << "Error:";
    errorcodeCallback(std::cout, code) << '\n';
    return 1;
  }
  return 0;
}
