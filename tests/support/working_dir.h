#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

// Runs the rest of a test in its own directory, for code that writes files
// into the working directory or names them in short fixed-size fields.
class InTestDir {
 public:
  InTestDir() {
    if (getcwd(previous_, sizeof(previous_)) == nullptr) previous_[0] = '\0';
    EXPECT_EQ(chdir(TestDir().c_str()), 0);
  }
  ~InTestDir() {
    if (previous_[0] != '\0') {
      EXPECT_EQ(chdir(previous_), 0);
    }
  }
  InTestDir(const InTestDir&) = delete;
  InTestDir& operator=(const InTestDir&) = delete;

 private:
  char previous_[4096];
};
