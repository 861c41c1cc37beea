// edgekeep: a TIFF stack in, smoothed by the diffusion filter block by block,
// a TIFF stack out.
#include <iostream>
#include <string>

#include "core/command_line_parser.h"
#include "filter/filter_options.h"
#include "pipeline/error_codes.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"
#include "tree/multi_compartment_list.h"
#include "volume/datacube.h"

namespace {

const char kUsage[] =
    "Usage: edgekeep [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help\n";

// Blocks are split until the first one has no edge of this length.
const int kLargestBlockEdge = 100;
// Bounds the splitting loop, which would otherwise run on if the edge never fell below
// kLargestBlockEdge.
const int kMaxSplits = 10;

void PrintHelp() {
  std::cout << "Usage: edgekeep [Options] inputfilename.tiff  outputfilename.tiff \n"
            << "             Options(optional)\n"
            << "-------------------------------------------\n"
            << "-------------------------------------------\n";
}

// Handed to the block list, which reports progress through it; the result is 0 for every
// percentage.
int callBack(int percent) {
  std::cout << percent << "% done\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DataCube cube(3);
  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << kUsage;
    return 0;
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 2, kUsage);
  if (files >= 0) return files;
  // Help is answered before cut arguments are refused, so -h works even next to an argument that
  // is too long.
  if (AsksForHelp(parser)) {
    PrintHelp();
    return 0;
  }
  if (RefuseCutArgument(std::cout, parser)) return 1;
  const char* input = parser.file_names[0];
  const char* output = parser.file_names[1];
  std::cout << "Input File: " << input << '\n' << "Out put file:" << output << '\n';

  const int read = cube.ReadFromTIFF(input);
  // Code 13001 does not stop the run: the cube is filtered and written as after a 0.
  if (read != 0 && read != 13001) {
    std::cout << "Error loading file " << input << '\n';
    ReportFileError(std::cout);
    return 1;
  }

  // Works on the cube by address, and the output is later written from that same cube. Declared
  // after it, the list is destroyed first and never outlives the cube.
  MultiCompartmentList blocks(&cube, callBack);
  FilterOptions options;
  int splits = 0;
  int edge = 0;
  // Splits at least once. Returned edges of 180, 120 and 80 would end it after three splits, since
  // 80 is below 100; the tenth split ends it whatever the edge.
  do {
    edge = blocks.createNextLevelSmart();
    ++splits;
  } while (edge >= kLargestBlockEdge && splits < kMaxSplits);
  const int filtered = blocks.filter(options);
  if (filtered != 0) {
    // An unfiltered or half-filtered stack must not pass for the result.
    const std::string line = std::string("Error filtering file ") + input;
    // Leaves before WriteToTIFF, so a failed filter run writes no output file.
    return ReportStepError(std::cout, line.c_str(), filtered);
  }
  std::cout << "Finsed Filtering, write output file" << std::endl;

  if (cube.WriteToTIFF(output) != 0) {
    std::cout << "Error writing file" << output << '\n';
    ReportFileError(std::cout);
    return 1;
  }
  return 0;
}
