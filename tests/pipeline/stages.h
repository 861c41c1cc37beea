#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pipeline/reconstruction.h"

// A driver that has loaded the NIH file at path, silent about progress.
inline std::unique_ptr<Reconstruction> LoadedDriver(const std::string& path) {
  std::unique_ptr<Reconstruction> r(new Reconstruction(Reconstruction::EmptyCallBackFunction));
  r->loadingOptions.fileType = FILETYPE_NIH;
  CopyOptionName(r->loadingOptions.fileName, path.c_str());
  EXPECT_EQ(r->Load(), 0);
  return r;
}

// Runs the stages after loading up to and including preprocessing, each
// expected to succeed.
inline void ExpectStagesThroughPreProcess(Reconstruction& r) {
  EXPECT_EQ(r.TransformData(), 0);
  EXPECT_EQ(r.FirstFilter(), 0);
  EXPECT_EQ(r.FirstSegmentation(), 0);
  EXPECT_EQ(r.SecondFilter(), 0);
  EXPECT_EQ(r.SecondSegmentation(), 0);
  EXPECT_EQ(r.PreProcess(), 0);
}
