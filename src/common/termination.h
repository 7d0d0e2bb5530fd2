// The ending signals (SIGINT, SIGTERM, SIGHUP; on Windows the console's
// Ctrl-C, close, logoff and shutdown as SIGINT, SIGHUP and SIGTERM) for the
// whole life of a process: before an event loop listens they end the process at once (after
// removing the temporary files of a save under way); once one listens, they
// are handed to it through a pipe that blocking writes can also watch. Also
// what a process needs before it opens anything: its standard descriptors,
// enough room for more, and the file-size limit taken as a write error.
#pragma once

#include <QString>
#include <csignal>
#include <functional>

class QObject;

namespace common::termination {

// Puts /dev/null on each of descriptors 0-2 that is closed, so that no file
// the program opens later takes its place. It is opened for the other
// direction: reading a closed standard input or writing a closed standard
// output still fails (EBADF), as it would on the closed descriptor. Call
// first thing in main.
void fillStandardDescriptors();

// Whether `count` more descriptors can be opened; otherwise an English
// message naming the limit (ulimit -n). Call before the event loop is made:
// Qt ends the process when it cannot make its wake-up pipe.
bool haveDescriptors(int count, QString* why);

// A write past the file-size limit (ulimit -f) fails with EFBIG instead of
// ending the process with SIGXFSZ. Once per process; install() and every
// file output call it.
void takeFileSizeLimitAsWriteError();

// Installs the handlers (once; later calls do nothing). Until listen() they
// end the process with earlyExitCode, or 128 + the signal's number when it is
// negative.
void install(int earlyExitCode = -1);
// From now on a signal is recorded and wakes readFd() instead.
void listen();
// The pipe end that becomes readable when a signal has come (-1 before
// install(), and always on Windows).
int readFd();
// Calls onSignal on the event loop of the calling thread once a signal has
// come (and soon, when one came already). The watch is a child of parent.
QObject* watch(QObject* parent, std::function<void()> onSignal);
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
#ifndef _WIN32
  sigset_t old_;
#endif
};

// Test hook: PHYLOMET_TEST_HOOK names a point at which the program raises
// SIGTERM itself, so tests reach that point without sleeping.
void hookPoint(const char* name);

}  // namespace common::termination
