/*
 * Hands an ending signal to the calling thread's event loop: a notifier owned by parent runs
 * onSignal when the Windows event is set or the pipe becomes readable.
 */
#include "common/termination.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QSocketNotifier>
#endif

namespace common::termination {

#ifdef _WIN32
void* signalEvent();  // termination_win.cpp

QObject* watch(QObject* parent, std::function<void()> onSignal) {
  auto* n = new QWinEventNotifier(HANDLE(signalEvent()), parent);
  QObject::connect(n, &QWinEventNotifier::activated, n, [onSignal = std::move(onSignal)] { onSignal(); });
  return n;
}
#else
QObject* watch(QObject* parent, std::function<void()> onSignal) {
  // install() must have run before: until then readFd() is -1, nothing to watch.
  auto* n = new QSocketNotifier(readFd(), QSocketNotifier::Read, parent);
  QObject::connect(n, &QSocketNotifier::activated, n, [onSignal = std::move(onSignal)] { onSignal(); });
  return n;
}
#endif

}  // namespace common::termination
