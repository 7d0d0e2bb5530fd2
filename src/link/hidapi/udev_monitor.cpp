/*
 * Turns udev events for hidraw devices into calls of one callback on the Qt event loop. create()
 * sets up the udev context, the monitor and the socket notifier in that order and gives null as
 * soon as a step fails. When the monitor's descriptor becomes readable, receive() empties the
 * queue and then calls onEvent_ once.
 */
#include "link/hidapi/hotplug_monitor.h"

#include "common/log_categories.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <libudev.h>

namespace ilink::hidapi {

std::unique_ptr<HotplugMonitor> HotplugMonitor::create(QObject* context, std::function<void()> onEvent) {
  // Without udevd the monitor opens fine but stays silent forever.
  if (!QFileInfo::exists(QStringLiteral("/run/udev/control"))) {
    qCDebug(common::lcHid) << "udev is not running (no /run/udev/control)";
    return nullptr;
  }
  // Held by the smart pointer from the start, so each early return below releases what exists so
  // far; the destructor copes with members that are still null.
  std::unique_ptr<HotplugMonitor> m(new HotplugMonitor);
  m->onEvent_ = std::move(onEvent);
  m->udev_ = udev_new();
  if (!m->udev_) return nullptr;
  m->monitor_ = udev_monitor_new_from_netlink(m->udev_, "udev");
  if (!m->monitor_) return nullptr;
  if (udev_monitor_filter_add_match_subsystem_devtype(m->monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(m->monitor_) < 0)
    return nullptr;
  const int fd = udev_monitor_get_fd(m->monitor_);
  if (fd < 0) return nullptr;
  m->notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  HotplugMonitor* raw = m.get();
  QObject::connect(m->notifier_.get(), &QSocketNotifier::activated, context, [raw] { raw->receive(); });
  return m;
}

HotplugMonitor::~HotplugMonitor() {
  // The notifier goes first: it watches the descriptor owned by the monitor, which the unref
  // closes.
  notifier_.reset();
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

void HotplugMonitor::receive() {
  // Drain every event that is waiting; one notice per wake-up is enough.
  bool any = false;
  while (udev_device* d = udev_monitor_receive_device(monitor_)) {
    udev_device_unref(d);
    any = true;
  }
  if (any && onEvent_) onEvent_();
}

}  // namespace ilink::hidapi
