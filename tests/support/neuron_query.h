#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Loads a model into the real NEURON with a query appended and hands every
// output line to `line` as its first word and a stream of the rest; NEURON
// must exit with 0, its standard error goes to *errors.
template <class LineFn>
void QueryNeuron(const std::string& hoc, const std::string& query, const std::string& dir,
                 std::string* errors, LineFn line) {
  const RunResult r = RunWithInput("/usr/bin/nrniv", {"-nobanner", "-nogui"}, hoc + query, dir);
  EXPECT_EQ(r.status, 0);
  *errors = r.err;
  std::istringstream lines(r.out);
  std::string text;
  while (std::getline(lines, text)) {
    std::istringstream words(text);
    std::string tag;
    words >> tag;
    line(tag, words);
  }
}
