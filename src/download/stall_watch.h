// A download that hears nothing from the instrument: 10 s after the last
// report the download accepted, the user is told once per silence.
#pragma once

#include <QString>
#include <cstdint>

namespace download {

QString textInstrumentSilent();

class StallWatch {
 public:
  static constexpr int64_t kSilenceMs = 10000;

  // The download started, or accepted a report, at nowMs.
  void heard(int64_t nowMs) {
    running_ = true;
    told_ = false;
    lastMs_ = nowMs;
  }
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // True once when a silence has lasted kSilenceMs by nowMs.
  bool silent(int64_t nowMs) {
    if (!running_ || told_ || nowMs - lastMs_ < kSilenceMs) return false;
    told_ = true;
    return true;
  }

 private:
  bool running_ = false;
  bool told_ = false;
  int64_t lastMs_ = 0;
};

}  // namespace download
