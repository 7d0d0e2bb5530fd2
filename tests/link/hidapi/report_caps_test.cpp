// Report lengths from HID report descriptors, and from the node's sysfs file.
#include "link/hidapi/report_caps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace ilink::hidapi {
namespace {

using Bytes = std::vector<uint8_t>;

// The instrument's kind of descriptor: vendor page, 64 bytes in, 64 bytes out.
const Bytes kInstrument = {
    0x06, 0x00, 0xFF,              // Usage Page (vendor)
    0x09, 0x01,                    // Usage
    0xA1, 0x01,                    // Collection (Application)
    0x15, 0x00, 0x26, 0xFF, 0x00,  // Logical 0..255
    0x75, 0x08,                    // Report Size 8
    0x95, 0x40,                    // Report Count 64
    0x09, 0x01, 0x81, 0x02,        // Input
    0x09, 0x01, 0x91, 0x02,        // Output
    0xC0,
};

struct CapsCase {
  const char* name;
  Bytes descriptor;
  bool parses;
  uint16_t input, output;
};

class CapsFromDescriptor : public ::testing::TestWithParam<CapsCase> {};

TEST_P(CapsFromDescriptor, GivesTheLongestReportPlusTheIdByte) {
  const CapsCase& c = GetParam();
  const auto caps = capsFromDescriptor(c.descriptor.data(), c.descriptor.size());
  ASSERT_EQ(caps.has_value(), c.parses);
  if (!c.parses) return;
  EXPECT_EQ(caps->InputReportByteLength, c.input);
  EXPECT_EQ(caps->OutputReportByteLength, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, CapsFromDescriptor,
    ::testing::Values(
        CapsCase{"instrument", kInstrument, true, 65, 65},
        // Numbered reports: ID 1 has 8 bytes in, ID 2 has 2+30 bytes in; output 4 bytes.
        CapsCase{"numbered",
                 {0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02,              //
                  0x85, 0x02, 0x95, 0x02, 0x81, 0x02, 0x95, 0x1E, 0x81, 0x02,  //
                  0x95, 0x04, 0x91, 0x02},
                 true,
                 33,
                 5},
        // 1-bit fields round up to whole bytes: 3 buttons + 5 padding bits, then 2 bytes.
        CapsCase{"bits",
                 {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06},
                 true,
                 4,
                 65},
        // Push keeps 8x32 while a 16-bit field is described; Pop restores it for the output.
        CapsCase{"push pop",
                 {0x75, 0x08, 0x95, 0x20, 0xA4, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02, 0xB4, 0x91, 0x02},
                 true,
                 3,
                 33},
        CapsCase{"long item skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02}, true, 17, 65},
        CapsCase{
            "4-byte value", {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x20, 0x00, 0x00, 0x00, 0x81, 0x02}, true, 33, 65},
        CapsCase{"empty", {}, true, 65, 65}, CapsCase{"item cut short", {0x75, 0x08, 0x96, 0x40}, false, 0, 0},
        CapsCase{"long item cut short", {0x75, 0x08, 0xFE, 0x10, 0x00, 0x01}, false, 0, 0},
        CapsCase{"pop without push", {0xB4}, false, 0, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(CapsForPath, ReadsTheNodesDescriptorFromSysfs) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("hidraw3/device")));
  QFile file(root.path() + QStringLiteral("/hidraw3/device/report_descriptor"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 32-byte input and 8-byte output reports.
  const Bytes d = {0x75, 0x08, 0x95, 0x20, 0x81, 0x02, 0x95, 0x08, 0x91, 0x02};
  file.write(reinterpret_cast<const char*>(d.data()), qint64(d.size()));
  file.close();
  const std::string sysfs = root.path().toStdString();

  const HidCaps caps = capsForPath("/dev/hidraw3", sysfs);
  EXPECT_EQ(caps.InputReportByteLength, 33);
  EXPECT_EQ(caps.OutputReportByteLength, 9);

  // No such node, and a garbled file: the instrument's 65.
  EXPECT_EQ(capsForPath("/dev/hidraw9", sysfs).InputReportByteLength, 65);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("\x75\x08\x96", 3);
  file.close();
  EXPECT_EQ(capsForPath("/dev/hidraw3", sysfs).OutputReportByteLength, 65);
}

}  // namespace
}  // namespace ilink::hidapi
