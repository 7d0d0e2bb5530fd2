/*
 * Walks a HID report descriptor item by item and adds up the bits of the input and output reports
 * per report ID; the longest report of each direction becomes its byte length. Global items set
 * the size, count and ID that later main items use, so the order of items matters. capsForPath
 * feeds in the descriptor from sysfs and falls back to default lengths when it cannot be opened or
 * parsed.
 */
#include "link/hidapi/report_caps.h"

#include "link/protocol.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <vector>

namespace ilink::hidapi {
namespace {

// Short item prefix: bits 0-1 size code, 2-3 type, 4-7 tag.
constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTagInput = 0x8;
constexpr int kTagOutput = 0x9;
constexpr int kTagReportSize = 0x7;
constexpr int kTagReportId = 0x8;
constexpr int kTagReportCount = 0x9;
constexpr int kTagPush = 0xA;
constexpr int kTagPop = 0xB;
constexpr size_t kMaxGlobalStack = 64;

struct Globals {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;
};

uint32_t itemValue(const uint8_t* data, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= uint32_t(data[i]) << (8 * i);
  return v;
}

// Bits round up to whole bytes before the ID byte is added: 512 bits give 64 + 1 = 65, 12 bits
// give 2 + 1 = 3. The cap keeps the cast from wrapping.
uint16_t lengthOf(const std::map<uint32_t, uint64_t>& bitsById) {
  uint64_t longest = 0;
  for (const auto& [id, bits] : bitsById) longest = std::max(longest, (bits + 7) / 8);
  if (bitsById.empty()) return uint16_t(kReportSize);
  return uint16_t(std::min<uint64_t>(longest + 1, 0xFFFF));
}

}  // namespace

std::optional<HidCaps> capsFromDescriptor(const uint8_t* d, size_t size) {
  Globals g;
  std::vector<Globals> stack;
  std::map<uint32_t, uint64_t> inputBits, outputBits;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t prefix = d[pos];
    if (prefix == kLongItemPrefix) {
      if (pos + 1 >= size) return std::nullopt;
      const size_t dataSize = d[pos + 1];
      if (pos + 3 + dataSize > size) return std::nullopt;
      pos += 3 + dataSize;
      continue;
    }
    // Size code 3 stands for four data bytes. Bytes 0x75 0x08 split into size code 1, type 1 and
    // tag 7, so reportSize becomes 8.
    const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (pos + 1 + dataSize > size) return std::nullopt;
    const uint32_t value = itemValue(d + pos + 1, dataSize);
    const int type = (prefix >> 2) & 3;
    const int tag = prefix >> 4;
    if (type == kTypeGlobal) {
      if (tag == kTagReportSize) g.reportSize = value;
      else if (tag == kTagReportCount) g.reportCount = value;
      else if (tag == kTagReportId) g.reportId = value;
      else if (tag == kTagPush) {
        if (stack.size() >= kMaxGlobalStack) return std::nullopt;
        stack.push_back(g);
      } else if (tag == kTagPop) {
        if (stack.empty()) return std::nullopt;
        g = stack.back();
        stack.pop_back();
      }
    } else if (type == kTypeMain && (tag == kTagInput || tag == kTagOutput)) {
      auto& bits = tag == kTagInput ? inputBits : outputBits;
      // Items sharing an ID are fields of one report, so their bits add up; widening first keeps
      // the product of two 32-bit values from overflowing.
      bits[g.reportId] += uint64_t(g.reportSize) * g.reportCount;
    }
    pos += 1 + dataSize;
  }
  HidCaps caps;
  caps.InputReportByteLength = lengthOf(inputBits);
  caps.OutputReportByteLength = lengthOf(outputBits);
  return caps;
}

HidCaps capsForPath(const std::string& path, const std::string& sysfsRoot) {
  const QString node = QString::fromStdString(path).section(QLatin1Char('/'), -1);
  QFile file(QString::fromStdString(sysfsRoot) + QLatin1Char('/') + node + QStringLiteral("/device/report_descriptor"));
  if (node.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return capsFromDescriptor(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))
      .value_or(HidCaps{});
}

}  // namespace ilink::hidapi
