#pragma once

#include <cstddef>
#include <iostream>

#include "core/file_error.h"
#include "pipeline/options.h"
#include "pipeline/reconstruction.h"
#include "programs/common/file_names.h"

// Steps shared by the programs that drive a Reconstruction.

// The driver is destroyed on every exit, after the program's last line.
inline int Quit(Reconstruction* reconstruction, int status) {
  delete reconstruction;
  return status;
}

// Names the volume to load and hands the loading block to the driver.
inline void HandOverLoading(Reconstruction& reconstruction, LoadingOptions& loading,
                            const char* fileName) {
  CopyOptionName(loading.fileName, fileName);
  std::cout << "Process with file:" << loading.fileName << '\n';
  reconstruction.loadingOptions = loading;
  std::cout << "SetLoadingOptions\n"
            << "filetype:" << reconstruction.loadingOptions.fileType << '\n';
}

struct DriverStage {
  int (Reconstruction::*run)();
  const char* failure;
};

// Runs the stages in order; the first that fails prints its line and ends
// the run with false.
template <size_t N>
bool RunStages(Reconstruction& reconstruction, const DriverStage (&stages)[N]) {
  for (const DriverStage& stage : stages) {
    if ((reconstruction.*stage.run)() != 0) {
      std::cout << stage.failure << '\n';
      ReportFileError(std::cout);
      return false;
    }
  }
  return true;
}

// Writes a stage volume as bytes for viewing; a failed write prints its
// line with the code's text and the file's reason, and gives false.
inline bool WriteViewBytes(Reconstruction& reconstruction, KindOfCubes kind, const char* fileName,
                           const char* infoName, const char* failure) {
  const int code = reconstruction.GetCube(kind)->writeRAW(fileName, infoName);
  if (code == 0) return true;
  ReportFileStepError(std::cout, failure, code);
  return false;
}
