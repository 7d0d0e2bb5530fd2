#include "common/diagnostics.h"

#include "common/recent_ring.h"
#include "common/sys_file.h"
#include "common/termination.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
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

// What QT_LOGGING_RULES (through Qt's own filter) would show of each of our
// categories: every level is turned on for the ring, and standard error gets
// only these.
struct Shown {
  bool debug = false, info = false, warning = true, critical = true;
};

struct Recent {
  std::mutex mutex;
  RecentRing<QByteArray> lines{size_t(kRecentLogLines)};
  std::map<std::string, Shown> shownByRules;
};
Recent& recent() {
  static Recent r;
  return r;
}

bool isOurs(const char* category) { return category && std::strncmp(category, "phylomet.", 9) == 0; }

void enableOurs(QLoggingCategory* category) {
  if (gPreviousFilter) gPreviousFilter(category);
  if (!isOurs(category->categoryName())) return;
  {
    std::lock_guard lock(recent().mutex);
    recent().shownByRules[category->categoryName()] = {category->isDebugEnabled(), category->isInfoEnabled(),
                                                       category->isWarningEnabled(), category->isCriticalEnabled()};
  }
  for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) category->setEnabled(type, true);
}

bool shownByRules(const char* category, QtMsgType type) {
  std::lock_guard lock(recent().mutex);
  const auto it = recent().shownByRules.find(category);
  const Shown shown = it == recent().shownByRules.end() ? Shown{} : it->second;
  switch (type) {
    case QtDebugMsg: return shown.debug;
    case QtInfoMsg: return shown.info;
    case QtWarningMsg: return shown.warning;
    case QtCriticalMsg: return shown.critical;
    case QtFatalMsg: return true;
  }
  return true;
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
  QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
  line += ' ';
  line += context.category;
  line += ": ";
  line += message.toUtf8().replace('\n', "\\n");
  {
    std::lock_guard lock(recent().mutex);
    recent().lines.push(line);
  }
  const bool shown = shownByRules(context.category, type);
  const bool quiet = type == QtDebugMsg || type == QtInfoMsg;
  const int fd = gLogFd.load(std::memory_order_acquire);
  // The file has every debug line, and the warnings the rules let through, as before.
  if (fd >= 0 && (quiet || shown)) writeLine(fd, line + '\n');
  errno = savedErrno;
  // Standard error as without the ring: what the rules show, but with a log
  // file the debug lines go only there.
  if (shown && (fd < 0 || !quiet)) gPreviousHandler(type, context, message);
}

}  // namespace

Failure logToFile(const QByteArray& path) {
  termination::takeFileSizeLimitAsWriteError();
  // Non-blocking from the open on: a FIFO nobody reads is refused (ENXIO), and
  // a full one drops a line instead of stalling a reader thread.
  const int fd = sys::open(path, O_WRONLY | O_APPEND | O_CREAT | sys::kNoWait);
  if (fd < 0) return {Fault::Open, errno, path};
  if (const int earlier = gLogFd.exchange(fd, std::memory_order_acq_rel); earlier >= 0) ::close(earlier);
  keepRecentLog();
  return {};
}

void keepRecentLog() {
  if (gPreviousHandler) return;
  gPreviousHandler = qInstallMessageHandler(writeToLog);
  gPreviousFilter = QLoggingCategory::installFilter(enableOurs);
}

QList<QByteArray> recentLogLines() {
  std::lock_guard lock(recent().mutex);
  const std::vector<QByteArray> lines = recent().lines.items();
  return QList<QByteArray>(lines.begin(), lines.end());
}

void clearRecentLog() {
  std::lock_guard lock(recent().mutex);
  recent().lines.clear();
}

}  // namespace common
