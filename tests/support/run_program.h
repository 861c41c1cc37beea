#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs a program as a user would, in a working directory, and collects its
// exit status and output. Arguments are passed without a shell.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// AddressSanitizer reserves terabytes of address space for itself: a limit
// on the address space cannot be tried under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// The address space this process takes now, in bytes (0 when unknown).
inline rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmSize:") {
      rlim_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  return 0;
}

// In a forked child: becomes the program with the arguments, or exits with
// 127 when it cannot.
[[noreturn]] inline void ExecProgram(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  _exit(127);
}

// The program's standard input is the file stdin_path, or the test's own
// when that is null. A nonzero address_space limits the program's address
// space to that many bytes, so that its allocations beyond fail.
inline RunResult RunProgramReading(const std::string& exe, const std::vector<std::string>& args,
                                   const std::string& cwd, const std::string* stdin_path,
                                   rlim_t address_space = 0) {
  RunResult result;
  const std::string out_path = cwd + "/.stdout";
  const std::string err_path = cwd + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (address_space != 0) {
      const rlimit limit = {address_space, address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (stdin_path != nullptr) {
      const int in = open(stdin_path->c_str(), O_RDONLY);
      if (in < 0) _exit(127);
      dup2(in, 0);
    }
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    ExecProgram(exe, args);
  }
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

inline RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                            const std::string& cwd) {
  return RunProgramReading(exe, args, cwd, nullptr);
}

// Runs a program with the text input as its standard input.
inline RunResult RunWithInput(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& input, const std::string& cwd) {
  const std::string in_path = cwd + "/.stdin";
  WriteWholeFile(in_path, input);
  return RunProgramReading(exe, args, cwd, &in_path);
}
