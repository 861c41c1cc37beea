// gridexport: a TIFF stack in, OpenDX data and header files out.
#include <cstring>
#include <iostream>
#include <string>

#include "core/command_line_parser.h"
#include "pipeline/error_codes.h"
#include "programs/common/option_values.h"
#include "volume/datacube.h"

namespace {

void PrintUsage() {
  std::cout << "Usage: gridexport inputfilename.dat outputfilename\n"
            << "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n"
            << "-i Invert data\n";
}

}  // namespace

int main(int argc, char** argv) {
  DataCube cube(3);
  Vector<double> spaceing(3);
  spaceing.SetOne();

  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << "Usage: gridexport inputfilename.dat outputfilename\n";
    return 0;
  }
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    if (std::strcmp(o.name, "h") == 0 || parser.file_count == 0) {
      PrintUsage();
      return 0;
    }
    if (o.cut) break;  // refused below, before anything is read
    const char* const axes[3] = {"dx", "dy", "dz"};
    for (int a = 0; a < 3; ++a) {
      if (std::strcmp(o.name, axes[a]) != 0) continue;
      float v = 0;
      const ScanResult r = ScanFloat(o.value, v);
      if (r == kNoNumber) return PrintNoNumber(std::cout, o);
      if (r == kStored) {
        spaceing[a + 1] = v;
        std::cout << axes[a] << "=" << spaceing[a + 1] << '\n';
      }
    }
  }
  if (RefuseCutArgument(std::cout, parser)) return 1;
  if (parser.file_count < 2) {
    // Without an output name there is nothing to write to.
    PrintUsage();
    return 1;
  }
  const char* input = parser.file_names[0];
  const char* output = parser.file_names[1];
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  const int read = cube.ReadFromTIFF(input);
  if (read != 0 && read != 13001) {
    std::cout << "Error durring read!\n";
    return 1;
  }
  cube.SetSpaceing(spaceing);
  const int code = cube.writeDataForDX(output);
  if (code != 0) {
    const std::string line = std::string("Error durring write of ") + output + "!";
    return ReportStepError(std::cout, line.c_str(), code);
  }
  return 0;
}
