#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Runs a program as RunProgram does, but no file it writes may grow beyond
// `limit` bytes: a write past it fails as on a full disk (the signal the
// kernel would send is ignored, so the write returns an error instead).
// Keep the limit above what the program prints.
inline RunResult RunOnFullDisk(const std::string& exe, const std::vector<std::string>& args,
                               const std::string& cwd, rlim_t limit) {
  RunResult result;
  const std::string out_path = cwd + "/.stdout";
  const std::string err_path = cwd + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit l{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}
