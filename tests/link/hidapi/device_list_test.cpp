// The controller's device list: order, duplicates, and the copy out of hidapi.
#include "link/hidapi/device_list.h"
#include "link/hidapi/hidapi_backend.h"

#include <gtest/gtest.h>
#include <hidapi.h>

namespace ilink::hidapi {
namespace {

// ProductID numbers the entries by their place in the argument list (0, 1, 2 ...), so a test can
// still tell two entries with the same path apart after sorting.
std::vector<HidDeviceInfo> withPaths(std::initializer_list<const char*> paths) {
  std::vector<HidDeviceInfo> list;
  uint16_t n = 0;
  for (const char* p : paths) {
    HidDeviceInfo d;
    d.path = p;
    d.ProductID = n++;
    list.push_back(d);
  }
  return list;
}

std::vector<std::string> pathsOf(const std::vector<HidDeviceInfo>& list) {
  std::vector<std::string> paths;
  for (auto& d : list) paths.push_back(d.path);
  return paths;
}

TEST(DeviceList, OrdersNodesByNumberAndKeepsTheFirstEntryOfEach) {
  // hidapi lists a node once per top-level usage, in udev's order.
  const auto list =
      orderDeviceList(withPaths({"/dev/hidraw10", "/dev/hidraw2", "/dev/hidraw2", "/dev/hidraw0", "/dev/hidraw1"}));
  // The number in the name decides the order. Compared as plain text, hidraw10 would come before
  // hidraw2.
  EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw10"}));
  // The input numbers run hidraw10 = 0, hidraw2 = 1, hidraw2 = 2, hidraw0 = 3, hidraw1 = 4. Index
  // 2 of the result is hidraw2, and 1 shows that the earlier entry was kept.
  EXPECT_EQ(list[2].ProductID, 1);  // the first of the two hidraw2 entries
}

TEST(DeviceList, SamePathsComparesTheNodesOnly) {
  auto a = withPaths({"/dev/hidraw0", "/dev/hidraw1"});
  auto b = withPaths({"/dev/hidraw0", "/dev/hidraw1"});
  // A different vendor on the same path must not count as a change of the list.
  b[0].VendorID = 0x0483;
  EXPECT_TRUE(samePaths(a, b));
  EXPECT_FALSE(samePaths(a, withPaths({"/dev/hidraw0"})));
  EXPECT_FALSE(samePaths(a, withPaths({"/dev/hidraw0", "/dev/hidraw3"})));
}

TEST(DeviceList, CopiesHidapisListIntoOwnValues) {
  wchar_t serial[] = L"0123ABC";
  wchar_t product[] = L"Photosynthesis \u4eea";
  char path1[] = "/dev/hidraw4";
  char path2[] = "/dev/hidraw5";
  // Built before first because first.next points at it.
  hid_device_info second{};
  second.path = path2;
  second.vendor_id = 0x046D;
  second.product_id = 0xC31C;  // no strings at all
  hid_device_info first{};
  first.path = path1;
  first.vendor_id = 0x0483;
  first.product_id = 0x3C21;
  first.serial_number = serial;
  first.product_string = product;
  first.next = &second;

  const auto list = copyDeviceList(&first);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "/dev/hidraw4");
  EXPECT_EQ(list[0].VendorID, 0x0483);
  EXPECT_EQ(list[0].ProductID, 0x3C21);
  EXPECT_EQ(list[0].serial, QStringLiteral("0123ABC"));
  EXPECT_EQ(list[0].product, QStringLiteral("Photosynthesis 仪"));
  EXPECT_EQ(list[1].ProductID, 0xC31C);
  // The null serial_number of the second entry becomes an empty string.
  EXPECT_TRUE(list[1].serial.isEmpty());
  // hid_enumerate returns null when it finds nothing, so a null head has to give an empty list.
  EXPECT_TRUE(copyDeviceList(nullptr).empty());
}

}  // namespace
}  // namespace ilink::hidapi
