#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// The benchmarks that start a program as a user does.

// A program built next to the benchmarks' directory.
inline std::string ProgramPath(const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/" + name;
}

// Where a run's output goes and how far it may go: with no log its output
// is thrown away; a limit of 0 is none.
struct RunLimits {
  std::string log;     // in the run's directory
  unsigned seconds = 0;
  rlim_t bytes = 0;    // of address space
};

// Runs the program in `dir`; returns its exit status (-1 when it did not
// exit) and raises *peakKb to its peak resident memory in kB.
inline int RunInDirectory(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& dir, long* peakKb, const RunLimits& limits = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = limits.log.empty() ? open("/dev/null", O_WRONLY)
                                       : open(limits.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    if (limits.bytes > 0) {
      const rlimit limit{limits.bytes, limits.bytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.seconds > 0) alarm(limits.seconds);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (usage.ru_maxrss > *peakKb) *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a directory of this process for the files the runs write.
inline std::string MakeBenchDirectory(const char* prefix) {
  const std::string dir = std::string("/tmp/") + prefix + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

// Removes the directory with every file in it, the temporaries of a run
// that failed while writing included.
inline void RemoveBenchDirectory(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") std::remove((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// The main of a benchmark that runs programs in a directory: the benchmarks,
// then the directory goes with what the runs left in it.
inline int RunBenchmarksInDirectory(int argc, char** argv, std::string (*dir)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveBenchDirectory(dir());
  return 0;
}
