// --trace=FILE: one line per report exchanged with the instrument, flushed as
// written so that the stop command written just before exit is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

  // Opens FILE for appending, creating it when missing.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }
  void out(const uint8_t* report, size_t length) { line("OUT", report, length); }
  void in(const uint8_t* report, size_t length) { line("IN", report, length); }

 private:
  void line(const char* dir, const uint8_t* report, size_t length);
  std::FILE* file_ = nullptr;
};

}  // namespace ilink
