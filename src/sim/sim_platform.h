// The simulated HID controller: a list of devices that tests and the demo plug
// and unplug, each change raising the device-change event; reports of the
// simulated instrument reach the program as data events on the GUI thread.
#pragma once

#include "link/hid_platform.h"
#include "sim/sim_instrument.h"

#include <QObject>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimPlatform : public QObject, public ilink::HidPlatform {
  Q_OBJECT
 public:
  explicit SimPlatform(QObject* parent = nullptr);
  ~SimPlatform() override;

  // Plugging: each raises one device-change event (queued). Returns the path.
  std::string plug(const ilink::HidDeviceInfo& info, SimInstrument* instrument = nullptr, bool openable = true);
  std::string plugInstrument(SimInstrument* instrument, bool openable = true);
  std::string plugKeyboard();
  std::string plugMouse();
  // A device with the instrument's vendor and another product.
  std::string plugOtherProduct();
  void unplug(const std::string& path);
  bool isAttached(const std::string& path) const;
  // Path of the device currently checked out, or empty.
  std::string checkedOutPath() const;

  // Runs everything queued now (device changes, releases, reports and the
  // answers they cause) until nothing is left. Tests call this instead of waiting.
  void processPending();
  // Delivers at most maxReports queued reports as data events, nothing else.
  int deliverReports(int maxReports);
  size_t queuedReports() const;

  // HidPlatform
  void Enumerate(const EnumerateCallback& onEnumerate) override;
  ilink::HidDevice* CheckOutByIndex(int index) override;
  void CheckIn(ilink::HidDevice* device) override;
  void start() override;
  void deviceChangeNow() override;

  // Misbehaviour of the wire, for tests: the device at path goes away once
  // it has sent this many reports; every report arrives this many ms late.
  void unplugAfterReports(const std::string& path, int reports);
  void setReportDelay(int ms) { reportDelayMs_ = ms; }

  // Reports delivered per queued drain before yielding to other events.
  static constexpr int kDrainBatch = 4096;

 private:
  struct Entry;
  class Device;

  Entry* find(const std::string& path);
  void postDeviceChange();
  void postDrain();
  void raiseDeviceChange();
  int drain(int maxReports);
  void finishReleases();

  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Device>> retired_;
  bool listBuilt_ = false;
  bool drainPosted_ = false;
  bool releasePosted_ = false;
  int pendingChanges_ = 0;
  int nextId_ = 1;
  int reportDelayMs_ = 0;
};

}  // namespace sim
