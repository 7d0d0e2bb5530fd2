// --trace=FILE: one line per report exchanged with the instrument, written
// at once so that the stop command written just before exit is kept. The
// file is appended to, never replaced; a FIFO without a reader is refused
// rather than waited for.
#pragma once

#include "common/append_file.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ilink {

// Seconds since the program started, on a steady clock.
double secondsSinceStart();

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

  void out(const uint8_t* report, size_t length) { line("OUT", report, length); }
  void in(const uint8_t* report, size_t length) { line("IN", report, length); }

 private:
  void line(const char* dir, const uint8_t* report, size_t length);
  common::AppendFile file_;
};

}  // namespace ilink
