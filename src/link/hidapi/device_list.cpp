/*
 * Turns a raw HID enumeration into a list without repeated paths, in a fixed order, so that two
 * such lists can be compared entry by entry.
 */
#include "link/hidapi/device_list.h"

#include <algorithm>
#include <set>
#include <string>

namespace ilink::hidapi {
namespace {

// Splits at the trailing number: "/dev/hidraw12" -> ("/dev/hidraw", 12 digits).
bool pathBefore(const std::string& a, const std::string& b) {
  // A path without trailing digits is all stem; one of digits only has an empty stem.
  auto stem = [](const std::string& s) { return s.find_last_not_of("0123456789") + 1; };
  const size_t sa = stem(a), sb = stem(b);
  const int byStem = a.compare(0, sa, b, 0, sb);
  if (byStem != 0) return byStem < 0;
  const std::string na = a.substr(sa), nb = b.substr(sb);
  // Fewer digits means a smaller number, so "2" precedes "10" without a conversion that could
  // overflow.
  if (na.size() != nb.size()) return na.size() < nb.size();
  return na < nb;
}

}  // namespace

std::vector<HidDeviceInfo> orderDeviceList(std::vector<HidDeviceInfo> devices) {
  std::set<std::string> seen;
  std::vector<HidDeviceInfo> unique;
  for (auto& d : devices)
    if (seen.insert(d.path).second) unique.push_back(std::move(d));
  std::stable_sort(unique.begin(), unique.end(),
                   [](const HidDeviceInfo& x, const HidDeviceInfo& y) { return pathBefore(x.path, y.path); });
  return unique;
}

// Compares position by position, so both lists should come from orderDeviceList.
bool samePaths(const std::vector<HidDeviceInfo>& a, const std::vector<HidDeviceInfo>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const HidDeviceInfo& x, const HidDeviceInfo& y) { return x.path == y.path; });
}

}  // namespace ilink::hidapi
