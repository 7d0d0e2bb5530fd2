// The program run as a hostile user runs it: a child process with a memory
// limit and a deadline, as root or as nobody, its streams where the case says.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace probe {

struct Child {
  std::vector<std::string> args;  // the program first
  std::vector<std::string> env;   // "NAME=value", over the test's own environment
  std::string cwd;
  bool asNobody = false;  // through setpriv when the test runs as root
  int stdinFd = -1;       // -1: /dev/null
  int stdoutFd = -1;      // -1: the log file
  rlim_t memoryLimit = rlim_t(1) << 30;
  rlim_t fileSizeLimit = RLIM_INFINITY;   // SIGXFSZ as the shell leaves it: the default action
  rlim_t openFilesLimit = RLIM_INFINITY;  // RLIM_INFINITY: the test's own
  std::vector<int> closedFds{};           // of 0-2, closed before the program starts
};

struct Ended {
  bool timedOut = false;
  int code = -1;    // exit code of a normal end
  int signal = 0;   // the signal that killed it
  std::string out;  // standard output, when it went to the log
  std::string err;
  double seconds = 0;
  std::string describe() const;
};

// Whether the non-root cases can run: as root with setpriv, or as any other user.
bool canDropRoot();

class Running {
 public:
  Running(const Child& child, const std::string& logDir);
  ~Running();  // a child still running is killed
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  pid_t pid() const { return pid_; }
  bool alive();
  // Signals the child only while it is ours and running.
  void signal(int sig);
  Ended wait(double seconds);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outPath_, errPath_;
  double startedAt_ = 0;
};

inline Ended run(const Child& child, const std::string& logDir, double seconds) {
  Running r(child, logDir);
  return r.wait(seconds);
}

}  // namespace probe
