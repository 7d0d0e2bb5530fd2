// Runs the GUI thread's queued work until a condition holds. Reader threads
// and the platform's timers run on their own time, so a loaded machine may
// need a while: give up only after a generous deadline.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <thread>

namespace fake_hid {

template <class Done>
bool pumpUntil(Done done, int /*unused*/ = 0) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

inline void pump(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

}  // namespace fake_hid
