#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

// Every entry of a directory but . and .., hidden ones included, sorted:
// a temporary left behind shows up here.
inline std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Limits the size of every file this process writes, with the signal the
// limit raises ignored, so that writes past it fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

// Runs a program as RunProgram does, under a file size limit of `blocks`
// (the shell's ulimit -f units), with the signal the limit raises ignored
// (writes past it then fail) or not (the program is killed: status 128 +
// SIGXFSZ). Its output passes through a pipe, so the limit meets only the
// files the program writes.
inline RunResult RunUnderFileSizeLimit(const std::string& exe, const std::vector<std::string>& args,
                                       const std::string& cwd, int blocks, bool ignoreSignal) {
  std::vector<std::string> shell = {
      "-c", "{ ulimit -f " + std::to_string(blocks) + (ignoreSignal ? "; trap '' XFSZ" : "") +
                "; \"$0\" \"$@\"; echo $? > .status; } | cat",
      exe};
  shell.insert(shell.end(), args.begin(), args.end());
  RunResult r = RunProgram("/bin/sh", shell, cwd);
  const std::string status = ReadWholeFile(cwd + "/.status");
  r.status = status.empty() ? -1 : std::stoi(status);
  std::remove((cwd + "/.status").c_str());
  return r;
}

// The contents of every entry of a directory but the programs' captured
// output, by name.
inline std::vector<std::pair<std::string, std::string>> DirectoryContents(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::string& name : DirectoryEntries(dir))
    if (name != ".stdout" && name != ".stderr" && name != ".status") all.emplace_back(name, ReadWholeFile(dir + "/" + name));
  return all;
}
