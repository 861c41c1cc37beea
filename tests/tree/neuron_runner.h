#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

// Runs NEURON on a hoc text given on standard input, as a user pipes a file
// into it, and returns its exit status and everything it printed.
inline RunResult RunNeuron(const std::string& hoc) {
  const std::string in = TempPath("model.hoc");
  const std::string out = TempPath("neuron.out");
  WriteWholeFile(in, hoc);
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0) _exit(127);
    dup2(i, 0);
    dup2(o, 1);
    dup2(o, 2);
    execlp("nrniv", "nrniv", "-nobanner", "-nogui", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = ReadWholeFile(out);
  return result;
}
