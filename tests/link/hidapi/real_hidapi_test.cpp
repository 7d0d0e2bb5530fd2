// The platform over the real hidapi on this machine: whatever is attached is
// listed, nothing more.
#include "link/hidapi/hidapi_backend.h"
#include "link/hidapi/hidapi_platform.h"
#include "pump.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

int hidrawNodes() {
  return int(QDir(QStringLiteral("/dev")).entryList({QStringLiteral("hidraw*")}, QDir::System).size());
}

TEST(RealHidapi, ListsTheAttachedNodesAfterStart) {
  ilink::hidapi::PlatformOptions options;
  options.firstChangeDelayMs = 0;
  ilink::hidapi::HidapiPlatform platform(options);
  int changes = 0;
  platform.OnDeviceChange = [&] { ++changes; };
  platform.start();
  ASSERT_TRUE(fake_hid::pumpUntil([&] { return changes == 1; }));

  std::vector<std::string> paths;
  platform.Enumerate([&](const ilink::HidDeviceInfo& d, int) {
    paths.push_back(d.path);
    return true;
  });
  EXPECT_LE(int(paths.size()), hidrawNodes());
  if (hidrawNodes() == 0) {
    EXPECT_TRUE(paths.empty());
  }
  for (auto& p : paths) EXPECT_EQ(p.rfind("/dev/hidraw", 0), 0u);

  // Polling (no udev here) or udev: a check with nothing changed raises nothing.
  platform.checkDeviceSet();
  EXPECT_EQ(changes, 1);
}

TEST(RealHidapi, OpeningAMissingNodeFails) {
  auto backend = ilink::hidapi::createHidapiBackend();
  EXPECT_EQ(backend->open("/dev/hidraw-none"), nullptr);
}

}  // namespace
