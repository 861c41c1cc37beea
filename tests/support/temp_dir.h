#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

// A path inside a directory of its own for the running test: CTest runs the
// tests in parallel processes, so fixed names in the temp dir would collide.
// The directory is emptied the first time a test asks for it: a process id
// comes round again, and an earlier run's files must not pass for this one's.
inline std::string TestDir() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("global");
  for (char& c : name)
    if (c == '/') c = '_';
  std::string dir = testing::TempDir() + "morphcore_" + std::to_string(getpid()) + "_" + name;
  static std::string emptied;
  if (dir != emptied) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    emptied = dir;
  }
  mkdir(dir.c_str(), 0700);
  return dir;
}

inline std::string TempPath(const std::string& leaf) { return TestDir() + "/" + leaf; }
