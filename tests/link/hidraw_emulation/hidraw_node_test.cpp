// The emulated hidraw node itself, seen from inside run-in-emulation: what
// the kernel would answer (ioctls, report numbers, one copy of each input
// report per handle, ENODEV after an unplug), what libudev and hidapi find
// in its sysfs entries, and the counters the wake-up measurement reads.
#include "emulated_device.h"

#include <gtest/gtest.h>
#include <hidapi.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include <linux/hidraw.h>

namespace {

const char* kNode = "/dev/hidraw0";
const char* kSysNode = "/sys/class/hidraw/hidraw0";

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, long> stats() {
  std::map<std::string, long> m;
  std::istringstream in(fileText(std::string(std::getenv(hidemu::kEnvStats))));
  std::string key;
  long value;
  while (in >> key >> value) m[key] = value;
  return m;
}

// The count query as the program writes it: report number 0, then the 64 bytes.
std::array<uint8_t, 65> countQuery() {
  std::array<uint8_t, 65> r{};
  r[1] = 0x10;
  return r;
}

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(EmulatedNode, AnswersTheIoctlsAsTheSysfsEntriesSay) {
  Fd f(::open(kNode, O_RDWR | O_CLOEXEC));
  ASSERT_GE(f.fd, 0) << std::strerror(errno);

  int size = 0;
  ASSERT_EQ(ioctl(f.fd, HIDIOCGRDESCSIZE, &size), 0);
  hidraw_report_descriptor d{};
  d.size = uint32_t(size);
  ASSERT_EQ(ioctl(f.fd, HIDIOCGRDESC, &d), 0);
  // The same bytes hidapi's enumeration reads from sysfs.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.value), size_t(size)),
            fileText(std::string(kSysNode) + "/device/report_descriptor"));

  hidraw_devinfo info{};
  ASSERT_EQ(ioctl(f.fd, HIDIOCGRAWINFO, &info), 0);
  EXPECT_EQ(info.bustype, 3u);
  EXPECT_EQ(uint16_t(info.vendor), 0x0483);
  EXPECT_EQ(uint16_t(info.product), 0x3C21);

  const struct {
    unsigned long request;
    std::string expected;
  } strings[] = {
      {HIDIOCGRAWNAME(256), hidemu::kName},
      {HIDIOCGRAWPHYS(256), hidemu::kPhys},
      {HIDIOCGRAWNAME(5), std::string(hidemu::kName, 5)},  // cut to the caller's buffer
  };
  for (const auto& s : strings) {
    char buf[256] = {};
    const int n = ioctl(f.fd, s.request, buf);
    EXPECT_EQ(std::string(buf, std::min<size_t>(size_t(std::max(n, 0)), s.expected.size())), s.expected);
  }
  const std::string uevent = fileText(std::string(kSysNode) + "/device/uevent");
  EXPECT_NE(uevent.find(std::string("HID_NAME=") + hidemu::kName + "\n"), std::string::npos) << uevent;

  errno = 0;
  EXPECT_EQ(ioctl(f.fd, HIDIOCSFEATURE(2), "\0\0"), -1);
  EXPECT_EQ(errno, EINVAL);
}

// Byte 0 of a write is the report number; a descriptor without report IDs
// has only report 0, which never reaches the instrument.
TEST(EmulatedNode, TakesOnlyReportZeroAndGivesEveryHandleEachInputReport) {
  Fd a(::open(kNode, O_RDWR | O_CLOEXEC));
  Fd b(::open(kNode, O_RDWR | O_CLOEXEC));
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);

  std::array<uint8_t, 65> numbered = countQuery();
  numbered[0] = 1;
  const struct {
    const char* what;
    const uint8_t* data;
    size_t length;
    ssize_t result;
    int error;
  } writes[] = {
      {"report 1", numbered.data(), numbered.size(), -1, EINVAL},
      {"the report number alone", countQuery().data(), 1, -1, EINVAL},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    errno = 0;
    EXPECT_EQ(::write(a.fd, w.data, w.length), w.result);
    EXPECT_EQ(errno, w.error);
  }

  const std::array<uint8_t, 65> query = countQuery();
  ASSERT_EQ(::write(a.fd, query.data(), query.size()), 65);
  // The answer, 64 bytes without a report number, on both handles; the
  // refused writes above made none.
  for (int fd : {a.fd, b.fd}) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    uint8_t buf[256];
    ASSERT_EQ(::read(fd, buf, sizeof buf), 64);
    EXPECT_EQ(buf[0], 0x0E);  // the sample memory's count word, low byte
    pollfd again{fd, POLLIN, 0};
    EXPECT_EQ(poll(&again, 1, 100), 0) << "a second answer";
  }
}

TEST(EmulatedNode, HidapiFindsItsSerialProductAndUsage) {
  ASSERT_EQ(hid_init(), 0);
  hid_device_info* list = hid_enumerate(0, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_STREQ(list->path, kNode);
  EXPECT_EQ(list->vendor_id, 0x0483);
  EXPECT_EQ(list->product_id, 0x3C21);
  EXPECT_STREQ(list->serial_number, L"PM0001");
  EXPECT_STREQ(list->product_string, L"Phylomet emulated instrument");
  EXPECT_EQ(list->usage_page, 0xFF00);
  EXPECT_EQ(list->usage, 1);
  hid_free_enumeration(list);
}

// What scripts/measure-reader-wakeups reads: one poll per hid_read_timeout
// that waits, one read per report.
TEST(EmulatedNode, CountsThePollsAndReadsOnTheNode) {
  hid_device* d = hid_open_path(kNode);
  ASSERT_NE(d, nullptr);
  const std::map<std::string, long> before = stats();
  uint8_t buf[64];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hid_read_timeout(d, buf, sizeof buf, 1), 0);
  const std::array<uint8_t, 65> query = countQuery();
  ASSERT_EQ(hid_write(d, query.data(), query.size()), 65);
  EXPECT_EQ(hid_read_timeout(d, buf, sizeof buf, 5000), 64);
  const std::map<std::string, long> after = stats();
  EXPECT_EQ(after.at("polls") - before.at("polls"), 4);
  EXPECT_EQ(after.at("reads") - before.at("reads"), 1);
  EXPECT_EQ(after.at("writes") - before.at("writes"), 1);
  hid_close(d);
}

// Run with the instrument told to go after its first report.
TEST(UnpluggedNode, ReadsAndWritesFailWithEnodevAndTheNodeIsGone) {
  Fd f(::open(kNode, O_RDWR | O_CLOEXEC));
  ASSERT_GE(f.fd, 0);
  const std::array<uint8_t, 65> query = countQuery();
  ASSERT_EQ(::write(f.fd, query.data(), query.size()), 65);
  uint8_t buf[64];
  pollfd p{f.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ASSERT_EQ(::read(f.fd, buf, sizeof buf), 64);  // the report sent before the unplug
  // hidraw says a node is gone with POLLHUP and ENODEV, never an end of file.
  p.revents = 0;
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  errno = 0;
  EXPECT_EQ(::read(f.fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, ENODEV);
  errno = 0;
  EXPECT_EQ(::write(f.fd, query.data(), query.size()), -1);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_NE(access(kSysNode, F_OK), 0);
  errno = 0;
  EXPECT_EQ(::open(kNode, O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
  hid_device_info* list = hid_enumerate(0, 0);
  EXPECT_EQ(list, nullptr);
  hid_free_enumeration(list);
}

}  // namespace
