// Runs the GUI thread's queued work until a condition holds, without sleeping.
#pragma once

#include <QCoreApplication>

namespace fake_hid {

template <class Done>
bool pumpUntil(Done done, int rounds = 10000) {
  for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents();
  return done();
}

inline void pump(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

}  // namespace fake_hid
