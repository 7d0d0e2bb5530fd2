#include "common/diagnostics.h"

#include "common/sys_file.h"
#include "common/termination.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <pthread.h>
#endif

namespace common {
namespace {

std::atomic<int> gLogFd{-1};
QtMessageHandler gPreviousHandler = nullptr;
QLoggingCategory::CategoryFilter gPreviousFilter = nullptr;

bool isOurs(const char* category) { return category && std::strncmp(category, "phylomet.", 9) == 0; }

void enableOurs(QLoggingCategory* category) {
  if (gPreviousFilter) gPreviousFilter(category);
  if (!isOurs(category->categoryName())) return;
  category->setEnabled(QtDebugMsg, true);
  category->setEnabled(QtInfoMsg, true);
}

// A FIFO or socket whose reader left must not end the program: SIGPIPE is
// held off in this thread for the write, and one it raised is taken back.
void writeLine(int fd, const QByteArray& line) {
#ifdef _WIN32
  // No SIGPIPE here; one write per line keeps lines whole.
  [[maybe_unused]] auto n = ::_write(fd, line.constData(), unsigned(line.size()));
#else
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  // One write per line: appends from two threads never interleave within a line.
  const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
  if (n < 0 && errno == EPIPE && !pendingBefore) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
}

void writeToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!isOurs(context.category)) {
    gPreviousHandler(type, context, message);
    return;
  }
  // A line logged between a failed call and the look at its errno changes nothing.
  const int savedErrno = errno;
  const int fd = gLogFd.load(std::memory_order_acquire);
  if (fd >= 0) {
    QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    line += ' ';
    line += context.category;
    line += ": ";
    line += message.toUtf8().replace('\n', "\\n");
    line += '\n';
    writeLine(fd, line);
  }
  errno = savedErrno;
  // Warnings showed on standard error before the log was asked for; they still do.
  if (type != QtDebugMsg && type != QtInfoMsg) gPreviousHandler(type, context, message);
}

}  // namespace

Failure logToFile(const QByteArray& path) {
  termination::takeFileSizeLimitAsWriteError();
  // Non-blocking from the open on: a FIFO nobody reads is refused (ENXIO), and
  // a full one drops a line instead of stalling a reader thread.
  const int fd = sys::open(path, O_WRONLY | O_APPEND | O_CREAT | sys::kNoWait);
  if (fd < 0) return {Fault::Open, errno, path};
  if (const int earlier = gLogFd.exchange(fd, std::memory_order_acq_rel); earlier >= 0) ::close(earlier);
  if (!gPreviousHandler) {
    gPreviousHandler = qInstallMessageHandler(writeToLog);
    gPreviousFilter = QLoggingCategory::installFilter(enableOurs);
  }
  return {};
}

}  // namespace common
