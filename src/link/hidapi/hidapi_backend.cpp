#include "link/hidapi/hidapi_backend.h"

#include "common/log_categories.h"

#include <cerrno>
#include <hidapi.h>

namespace ilink::hidapi {
namespace {

QString fromWide(const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); }

// hidapi keeps the last error inside each hid_device and rewrites it on every
// read and write, so a handle must not be used by two threads at once. The
// reader thread reads on one handle and the GUI thread writes on a second
// handle of the same node; hidraw hands every input report to each handle.
class HidapiConnection : public HidConnection {
 public:
  HidapiConnection(hid_device* reader, hid_device* writer) : reader_(reader), writer_(writer) {}
  ~HidapiConnection() override {
    hid_close(reader_);
    hid_close(writer_);
  }
  int write(const uint8_t* report, size_t length) override { return hid_write(writer_, report, length); }
  int readTimeout(uint8_t* buffer, size_t length, int timeoutMs) override {
    // hidapi reports an interrupted poll like a lost device (-1); only errno,
    // set by the poll and left alone by the error text it keeps, tells them apart.
    errno = 0;
    const int n = hid_read_timeout(reader_, buffer, length, timeoutMs);
    return n < 0 && errno == EINTR ? kReadInterrupted : n;
  }

 private:
  hid_device* reader_;
  hid_device* writer_;
};

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend() { hid_init(); }

  std::vector<HidDeviceInfo> enumerate() override {
    hid_device_info* list = hid_enumerate(0, 0);
    std::vector<HidDeviceInfo> devices = copyDeviceList(list);
    hid_free_enumeration(list);
    return devices;
  }

  std::unique_ptr<HidConnection> open(const std::string& path) override {
    hid_device* reader = hid_open_path(path.c_str());
    if (!reader) {
      qCDebug(common::lcHid) << "hid_open_path:" << fromWide(hid_error(nullptr));
      return nullptr;
    }
    hid_device* writer = hid_open_path(path.c_str());
    if (!writer) {
      qCDebug(common::lcHid) << "hid_open_path, writing handle:" << fromWide(hid_error(nullptr));
      hid_close(reader);
      return nullptr;
    }
    return std::make_unique<HidapiConnection>(reader, writer);
  }
};

}  // namespace

std::shared_ptr<HidBackend> createHidapiBackend() { return std::make_shared<HidapiBackend>(); }

std::vector<HidDeviceInfo> copyDeviceList(const hid_device_info* list) {
  std::vector<HidDeviceInfo> devices;
  for (const hid_device_info* d = list; d; d = d->next) {
    HidDeviceInfo info;
    info.path = d->path ? d->path : "";
    info.VendorID = d->vendor_id;
    info.ProductID = d->product_id;
    info.serial = fromWide(d->serial_number);
    info.product = fromWide(d->product_string);
    devices.push_back(std::move(info));
  }
  return devices;
}

}  // namespace ilink::hidapi
