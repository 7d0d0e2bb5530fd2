// --trace=FILE: one line per report exchanged with the instrument, written
// at once so that the stop command written just before exit is kept. The
// file is appended to, never replaced; a FIFO without a reader is refused
// rather than waited for. The last lines are kept in memory in any case, for
// the diagnostic report.
#pragma once

#include "common/append_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ilink {

// Seconds since the program started, on a steady clock.
double secondsSinceStart();

// Every report exchanged, trace file or not: the last kRecentTraceLines kept
// as bytes (a copy per report, no formatting) and written out as the trace
// file's lines when asked for.
inline constexpr int kRecentTraceLines = 200;
// Returns the time it stamped, for the trace file's line of the same report.
double keepRecentExchange(const char* dir, const uint8_t* report, size_t length);
QList<QByteArray> recentTraceLines();  // oldest first, without the line end
void clearRecentTrace();

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens FILE (the system's bytes) for appending, creating it when missing.
  bool open(const std::string& path);
  bool isOpen() const { return file_.isOpen(); }
  // Why open() or a write failed.
  const common::Failure& error() const { return file_.error(); }
  // Runs once, at the first line that cannot be written; tracing then stops.
  std::function<void(const common::Failure& why)> onWriteError;

  void out(const uint8_t* report, size_t length, double seconds = secondsSinceStart()) {
    line(seconds, "OUT", report, length);
  }
  void in(const uint8_t* report, size_t length, double seconds = secondsSinceStart()) {
    line(seconds, "IN", report, length);
  }

 private:
  void line(double seconds, const char* dir, const uint8_t* report, size_t length);
  common::AppendFile file_;
};

}  // namespace ilink
