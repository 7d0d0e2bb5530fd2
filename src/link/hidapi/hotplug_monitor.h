// Hot-plug notices from the system, on the GUI thread: a libudev monitor on
// the "udev" source, subsystem hidraw, read through a socket notifier; on
// Windows the device-change notification for the HID interface class, sent
// to a message-only window.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace ilink::hidapi {

class HotplugMonitor {
 public:
  // Null when the system gives no notices (udev not running) or they cannot
  // be set up; the caller then polls.
  static std::unique_ptr<HotplugMonitor> create(QObject* context, std::function<void()> onEvent);
  ~HotplugMonitor();
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

  // Takes what the system sent and tells the caller (on the GUI thread).
  void receive();

 private:
  HotplugMonitor() = default;

#ifdef _WIN32
  void* window_ = nullptr;
  void* registration_ = nullptr;
  QObject* context_ = nullptr;
#else
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
#endif
  std::function<void()> onEvent_;
};

}  // namespace ilink::hidapi
