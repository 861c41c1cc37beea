/*
 * Turns the numeric codes of the processing components into text and writes them to a stream. A
 * fixed table is searched by code; the stream writer prints the text found, or the bare number
 * when there is none. The step reporter puts a caller's line in front and turns the outcome into a
 * plain failure value.
 */
#include "pipeline/error_codes.h"

namespace {

// Pairs a code with a string literal, so the text lives as long as the program and nobody frees
// it.
struct ErrorText {
  int code;
  const char* text;
};

// One table for every component's codes, grouped in thousands.
const ErrorText kErrorTexts[] = {
    {0, "OK"},
    {1003, "datacube:CANTMALLOC"},
    {1004, "datacube:CANTREADNIHFILE"},
    {1005, "datacube:NONIHFILE"},
    {1006, "datacube:DATAMISSING"},
    {1007, "datacube:CANTWRITERAW"},
    {1008, "datacube:CANTREADRAW"},
    {2001, "zpxReader:CANNOTREADFILE"},
    {2002, "zpxReader:CANNOTREADFILE"},
    {2003, "zpxReader:NOMEMORY"},
    {3001, "zpxdatacube:CANTREADDATAFILE"},
    {3002, "zpxdatacube:ZPXFILESDONTFIT"},
    {3003, "zpxdatacube:WRONGPARAMETERVALUE"},
    {4001, "integration: Invalid flag given for integration domain!\n"},
    {4002, "integration: Specified integration domain is not completely within the datarange!\n"},
    {4003, "integration: specified volume not integrable -> Wrong dimension!\n"},
    {4004, "integration: tried to integrate datacube on an other dimensional volume!\n"},
    {5001, "transform:WRONGDIMENSION"},
    {6001, "moments: specified vector can't store result -> wrong length!\n"},
    {6002, "moments: specified integration size must be odd in all directions!\n"},
    {6003, "moments: specified integration size must be even in all directions!\n"},
    {6004, "moments: datacube size must be a power of 2 for to use fourier-transformation!\n"},
    {7001, "stencil: acess out of stencil range!\n"},
    {8001, "fv_3d27: unknown kind of Moments specified\n"},
    {8002, "fv_3d27: unknown kind of GeometryType specified\n"},
    {8003, "fv_3d27: integration-size too big!\n"},
    {9001, "DataCubeXMLReader: unable to open file!\n"},
    {9002, "DataCubeXMLReader: xml format corrupted!\n"},
    {10002, "Reconstruction: COULDNOTFINDTERMINATION"},
    {10003, "Reconstruction: THISCOMPARTMENTISALLREADYATERMINATION"},
    {10004, "Reconstruction: THISCOMPARTMENTISNOTCONNECTED"},
    {11001, "Reconstruction: CANT FIND CELLBODY"},
    {11002, "Reconstruction: POSITION OF CELLBODY NOT VALID"},
    {12001, "NLD: datacube size must be a power of two plus one for to use multigrid solver!/n"},
    {13001, "tvkDataCubeTIFFReader: TIFF - stack does not contain grid spaceing tags!\n"},
    {13002, "tvkDataCubeTIFFReader: Unable to open TIFF - file!\n"},
    {13003, "tvkDataCubeTIFFReader: Slices in TIFF - stack are of different sizes!\n"},
    {13004, "tvkDataCubeTIFFReader: Type of TIFF - image not supported!\n"},
};

}  // namespace

// Searches from the top and returns the first match, so a second entry with the same code would
// never be reached. An unknown code gives null, which callers must test before printing.
const char* ErrorCodeText(int code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return nullptr;
}

// Adds no line end of its own, though some table texts carry one. Code 1 has no entry and prints
// as "Error Nr.1". Returning the stream lets the caller go on writing.
std::ostream& errorcodeCallback(std::ostream& stream, int code) {
  const char* text = ErrorCodeText(code);
  if (text != nullptr) {
    stream << text;
  } else {
    stream << "Error Nr." << code;
  }
  return stream;
}

// Returns 1 whatever the code is, even 0, so a caller can pass the result straight on as its own
// failure. Code 5001 prints the line, then "Error:transform:WRONGDIMENSION". A text that already
// ends in a newline, such as that of 4001, is followed by an empty line.
int ReportStepError(std::ostream& stream, const char* line, int code) {
  stream << line << '\n' << "Error:";
  errorcodeCallback(stream, code) << '\n';
  return 1;
}
