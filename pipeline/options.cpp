/*
 * Fills the parameter blocks of the pipeline stages with defaults and help texts, and copies them
 * field by field. The blocks of the image stages start with bypass 1, so such a stage hands its
 * input on until a caller clears the flag. The assignments written here leave help alone, because
 * each constructor has already stored the text of its class. A field added to one of these blocks
 * must be added to its operator= as well, or copies silently keep the old value.
 */
#include "pipeline/options.h"

#include <cstring>
#include <iostream>

namespace {

void SetHelp(Options& o, const char* text) {
  std::strncpy(o.help, text, sizeof(o.help) - 1);
  // strncpy writes no NUL when the text fills the space it is given, so the last byte is set by
  // hand; a longer text is cut to 1023 characters.
  o.help[sizeof(o.help) - 1] = '\0';
}

template <class T>
void CopyVector(Vector<T>& target, const Vector<T>& source) {
  // Elements count from 1. The target is not resized here, so it must be at least as long as the
  // source; the blocks build these vectors with length 3.
  for (int i = 1; i <= source.length; ++i) target.SetElement(i, source[i]);
}

}  // namespace

void CopyOptionName(char* target, const char* source) {
  if (target == source) return;
  // At most 99 characters are taken: a name of 120 keeps its first 99 and the NUL lands on index
  // 99, the last byte of the field. The source must not be null.
  const size_t n = strnlen(source, kOptionNameLength);
  std::memmove(target, source, n);
  target[n] = '\0';
}

LoadingOptions::LoadingOptions() {
  SetHelp(*this,
          "Press the button Load to open a data stack.\n"
          "Possible Fileformats: .zpx .nih .xml");
}

// Delegating to the default constructor first gives the copy its help text, which the assignment
// does not carry over.
LoadingOptions::LoadingOptions(LoadingOptions& other) : LoadingOptions() {
  *this = other;
  std::cout << "Called Coppy Constructor\n";
}

int LoadingOptions::operator=(LoadingOptions& other) {
  bypass = other.bypass;
  fileType = other.fileType;
  CopyOptionName(fileName, other.fileName);
  unusedFlag = other.unusedFlag;
  firstFile = other.firstFile;
  lastFile = other.lastFile;
  channel = other.channel;
  crop = other.crop;
  return 0;
}

TransformOptions::TransformOptions() {
  bypass = 1;
  SetHelp(*this, "Hint: for most two photon images a upper threshold of 100 is usefull.");
}

int TransformOptions::operator=(TransformOptions& other) {
  bypass = other.bypass;
  lowerThreshold = other.lowerThreshold;
  upperThreshold = other.upperThreshold;
  return 0;
}

RecFilterOptions::RecFilterOptions() {
  bypass = 1;
  SetHelp(*this,
          "In most cases just press the \"Filer\" button to proceed"
          "(the filter needs 1h of time!).\n"
          "To make the filter stonger use more time steps, \n"
          "To detect smaller structures reduce integration size.");
}

int RecFilterOptions::operator=(RecFilterOptions& other) {
  bypass = other.bypass;
  // Copies the whole filter part through the assignment of FilterOptions, so its fields need no
  // listing here. Without the casts the statement would call this function again.
  static_cast<FilterOptions&>(*this) = static_cast<const FilterOptions&>(other);
  filterLevel = other.filterLevel;
  return 0;
}

SegmentationOptions::SegmentationOptions() {
  bypass = 1;
  SetHelp(*this,
          "Use \"Local meanvalue and neigbours\" as primary segmentation algorithm \n"
          "and \"Global threshsholdig\" as second.");
}

int SegmentationOptions::operator=(SegmentationOptions& other) {
  bypass = other.bypass;
  method = other.method;
  eps = other.eps;
  absHigh = other.absHigh;
  absLow = other.absLow;
  return 0;
}

PreProcessOptions::PreProcessOptions()
    : conePoint1(3), conePoint2(3), mark1(3), mark2(3), mark3(3), mark4(3) {
  bypass = 1;
  SetHelp(*this,
          "Set four marks to erase the pipet.\n"
          "(to set a mark press the left mouse button and the shift key)");
}

int PreProcessOptions::operator=(PreProcessOptions& other) {
  bypass = other.bypass;
  deleteBoundary = other.deleteBoundary;
  deletePipette = other.deletePipette;
  coneRadius1 = other.coneRadius1;
  coneRadius2 = other.coneRadius2;
  CopyVector(conePoint1, other.conePoint1);
  CopyVector(conePoint2, other.conePoint2);
  CopyVector(mark1, other.mark1);
  CopyVector(mark2, other.mark2);
  CopyVector(mark3, other.mark3);
  CopyVector(mark4, other.mark4);
  boundaryWidth = other.boundaryWidth;
  return 0;
}

PostProcessOptions::PostProcessOptions() { SetHelp(*this, "Postprocess help message"); }

TreeGenerationOptions::TreeGenerationOptions() : bodyPosition(3) {
  bodyPosition[1] = 64;
  bodyPosition[2] = 40;
  bodyPosition[3] = 55;
  CopyOptionName(dxBaseName, "DXTestOutput");
  CopyOptionName(hocFileName, "TestHocfile.hoc");
  SetHelp(*this,
          "Set a mark at the cellbody by pressing the left mouse button and the shift key.\n"
          " To remove the mark press the mouse button and the Control key.");
}

int TreeGenerationOptions::operator=(TreeGenerationOptions& other) {
  bypass = other.bypass;
  writeDX = other.writeDX;
  CopyOptionName(dxBaseName, other.dxBaseName);
  unusedFlag1 = other.unusedFlag1;
  writeHoc = other.writeHoc;
  CopyOptionName(hocFileName, other.hocFileName);
  CopyVector(bodyPosition, other.bodyPosition);
  minLengthOfDendrite = other.minLengthOfDendrite;
  minDistanceFromBody = other.minDistanceFromBody;
  level = other.level;
  unusedFlag2 = other.unusedFlag2;
  threshold = other.threshold;
  return 0;
}
