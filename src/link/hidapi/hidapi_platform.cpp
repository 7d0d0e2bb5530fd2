#include "link/hidapi/hidapi_platform.h"

namespace ilink::hidapi {
namespace {

class NullPlatform : public ilink::HidPlatform {
 public:
  void Enumerate(const EnumerateCallback&) override {}
  ilink::HidDevice* CheckOutByIndex(int) override { return nullptr; }
  void CheckIn(ilink::HidDevice*) override {}
  void start() override {}
};

}  // namespace

std::unique_ptr<ilink::HidPlatform> createHidapiPlatform(QObject*) { return std::make_unique<NullPlatform>(); }

}  // namespace ilink::hidapi
