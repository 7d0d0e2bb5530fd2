// The ending signals (SIGINT, SIGTERM, SIGHUP) for the whole life of a
// process: before an event loop listens they end the process at once (after
// removing the temporary files of a save under way); once one listens, they
// are handed to it through a pipe that blocking writes can also watch.
#pragma once

#include <csignal>

namespace common::termination {

// Installs the handlers (once; later calls do nothing). Until listen() they
// end the process with earlyExitCode, or 128 + the signal's number when it is
// negative.
void install(int earlyExitCode = -1);
// From now on a signal is recorded and wakes readFd() instead.
void listen();
// The pipe end that becomes readable when a signal has come (-1 before install()).
int readFd();
// The first signal that came since install(), or 0.
int pending();
// Empties the pipe after a wake-up; returns pending().
int take();

// A file to remove if a signal ends the process before listen(); the path
// must stay valid until forgotten. At most a few are held.
void rememberTemporary(const char* path);
void forgetTemporary(const char* path);

// Holds the ending signals off while it lives (an in-place write that must
// not be cut); those that came are delivered when it ends.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  sigset_t old_;
};

// Test hook: PHYLOMET_TEST_HOOK names a point at which the program raises
// SIGTERM itself, so tests reach that point without sleeping.
void hookPoint(const char* name);

}  // namespace common::termination
