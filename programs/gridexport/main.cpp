// gridexport: a TIFF stack in, OpenDX data and header files out.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/command_line_parser.h"
#include "pipeline/error_codes.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"
#include "volume/datacube.h"

namespace {

const char* const kAxes[3] = {"dx", "dy", "dz"};

const char kUsage[] =
    "Usage: gridexport inputfilename.dat outputfilename\n"
    "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n"
    "-i Invert data\n";

// The header carries a spacing with six decimals ("%f"): one it would carry
// more than 1 % off (a nonzero spacing below about 5e-5) gives OpenDX another
// grid than the one asked for.
bool HeaderCarries(double asked, float stored) {
  if (asked == 0) return true;
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(stored));
  return std::fabs(std::strtod(text, nullptr) - asked) <= 0.01 * std::fabs(asked);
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
  const int files = RefuseMissingFileNames(std::cout, parser, 2, kUsage);
  if (files >= 0) return files;
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    if (std::strcmp(o.name, "h") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (o.cut) break;  // refused below, before anything is read
    for (int a = 0; a < 3; ++a) {
      if (std::strcmp(o.name, kAxes[a]) != 0) continue;
      float v = 0;
      const ScanResult r = ScanFloat(o.value, v);
      if (r == kNoNumber) return PrintNoNumber(std::cout, o);
      if (r == kStored) {
        double asked = 0;
        ScanDouble(o.value, asked);
        if (!HeaderCarries(asked, v)) {
          std::cout << "Error Value of -" << o.name
                    << " is too small for the header's six decimals use -h for help.\n";
          return 1;
        }
        spaceing[a + 1] = v;
        std::cout << kAxes[a] << "=" << spaceing[a + 1] << '\n';
      }
    }
  }
  if (RefuseCutArgument(std::cout, parser)) return 1;
  const char* input = parser.file_names[0];
  const char* output = parser.file_names[1];
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  const int read = cube.ReadFromTIFF(input);
  if (read != 0 && read != 13001) {
    std::cout << "Error durring read!\n";
    ReportFileError(std::cout);
    return 1;
  }
  // OpenDX computes the positions in float: the last one must be one.
  for (int a = 1; a <= 3; ++a) {
    if (std::fabs(spaceing[a]) * cube.size[a] > FLT_MAX) {
      std::cout << "Error Value of -" << kAxes[a - 1]
                << " puts positions beyond the range of a float use -h for help.\n";
      return 1;
    }
  }
  cube.SetSpaceing(spaceing);
  const int code = cube.writeDataForDX(output);
  if (code != 0) {
    const std::string line = std::string("Error durring write of ") + output + "!";
    return ReportFileStepError(std::cout, line.c_str(), code);
  }
  return 0;
}
