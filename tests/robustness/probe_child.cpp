/*
 * Starts a program in a child process under given limits, streams and user, and collects how it
 * ended. The constructor prepares arguments, environment and log files, then forks; the child
 * applies the limits and executes the program. alive(), signal() and wait() share the process id
 * and the reaped flag, so that the child is collected once and no signal goes to an id the system
 * may have given away since. The output is read back from the log files only after the end.
 */
#include "probe_child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace probe {

namespace {

const char kSetpriv[] = "/usr/bin/setpriv";

double now() {
  // The monotonic clock keeps the deadline right when the system time is changed.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

std::string Ended::describe() const {
  std::ostringstream s;
  if (timedOut) s << "still running at the deadline (killed)";
  else if (signal) s << "killed by signal " << signal;
  else s << "exit " << code;
  s << " after " << seconds << " s; stderr: " << err;
  return s.str();
}

bool canDropRoot() { return ::geteuid() != 0 || ::access(kSetpriv, X_OK) == 0; }

Running::Running(const Child& child, const std::string& logDir) {
  outPath_ = logDir + "/stdout";
  errPath_ = logDir + "/stderr";
  // Everything the child needs is made before fork.
  std::vector<std::string> args;
  if (child.asNobody && ::geteuid() == 0) args = {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  args.insert(args.end(), child.args.begin(), child.args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must not change or go out of scope before
  // execve.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var(*e);
    const std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    // A variable the case sets replaces the inherited one of the same name: with "LC_ALL=C.UTF-8"
    // in child.env, an inherited LC_ALL is dropped, so the name does not appear twice.
    for (const auto& o : child.env) replaced |= o.substr(0, o.find('=')) == name;
    if (!replaced) env.push_back(var);
  }
  env.insert(env.end(), child.env.begin(), child.env.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int in = child.stdinFd >= 0 ? child.stdinFd : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out =
      child.stdoutFd >= 0 ? child.stdoutFd : ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // These descriptors close on exec, while the copies that dup2 makes on 0 to 2 do not carry that
  // flag and stay open for the program.
  const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  startedAt_ = now();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Exit code 120 stands for a folder that cannot be entered, and 127 below for a program that
    // cannot be executed.
    if (!child.cwd.empty() && ::chdir(child.cwd.c_str()) != 0) ::_exit(120);
    // A sanitizer build maps terabytes of shadow memory up front: there the
    // deadline alone bounds the endless cases.
    if (!kSanitized) {
      const rlimit mem{child.memoryLimit, child.memoryLimit};
      ::setrlimit(RLIMIT_AS, &mem);
    }
    const rlimit fsize{child.fileSizeLimit, child.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &fsize);
    if (child.openFilesLimit != RLIM_INFINITY) {
      const rlimit files{child.openFilesLimit, child.openFilesLimit};
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Closed only after the streams are in place, since dup2 would open them again.
    for (int fd : child.closedFds) ::close(fd);
    // The test runner's own mask and dispositions are not the program's: a
    // shell leaves SIGXFSZ and SIGPIPE at their default, which ends the process.
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Descriptors handed in by the case stay open here, as they belong to the caller.
  if (child.stdinFd < 0) ::close(in);
  if (child.stdoutFd < 0) ::close(out);
  ::close(err);
}

Running::~Running() {
  if (alive()) {
    signal(SIGKILL);
    wait(10);
  }
}

bool Running::alive() {
  if (pid_ <= 0 || reaped_) return false;
  // waitpid returns 0 while the child runs and its id once it has ended. The flag then prevents a
  // second wait on an id that is no longer ours.
  const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return r == 0;
}

void Running::signal(int sig) {
  // Never pid 0 or -1: those would signal the test runner's whole group.
  if (alive()) ::kill(pid_, sig);
}

Ended Running::wait(double seconds) {
  Ended e;
  const double deadline = now() + seconds;
  while (alive() && now() < deadline) {
    const timespec tick{0, 5 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  if (alive()) {
    e.timedOut = true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  e.seconds = now() - startedAt_;
  if (!e.timedOut) {
    if (WIFEXITED(status_)) e.code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) e.signal = WTERMSIG(status_);
  }
  e.out = slurp(outPath_);
  e.err = slurp(errPath_);
  return e;
}

}  // namespace probe
