#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <sys/stat.h>

// A path inside a directory of its own for the running test: CTest runs the
// tests in parallel processes, so fixed names in the temp dir would collide.
inline std::string TestDir() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("global");
  for (char& c : name)
    if (c == '/') c = '_';
  std::string dir = testing::TempDir() + "morphcore_" + std::to_string(getpid()) + "_" + name;
  mkdir(dir.c_str(), 0700);
  return dir;
}

inline std::string TempPath(const std::string& leaf) { return TestDir() + "/" + leaf; }
