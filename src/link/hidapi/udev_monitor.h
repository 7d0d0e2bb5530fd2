// Hot-plug notices: a libudev monitor on the "udev" source, subsystem hidraw,
// read on the GUI thread through a socket notifier.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace ilink::hidapi {

class UdevMonitor {
 public:
  // Null when udev is not running or the monitor cannot be set up; the
  // caller then polls.
  static std::unique_ptr<UdevMonitor> create(QObject* context, std::function<void()> onEvent);
  ~UdevMonitor();
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

 private:
  UdevMonitor() = default;
  void receive();

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onEvent_;
};

}  // namespace ilink::hidapi
