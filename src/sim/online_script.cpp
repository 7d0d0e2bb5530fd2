#include "sim/online_script.h"

#include <cmath>

namespace sim {

std::array<uint8_t, 64> OnlineScript::frameAt(double t) const {
  std::array<uint8_t, 64> f{};
  f[0] = 0xF0;
  f[1] = 0xDA;
  f[2] = 0xFF;
  f[3] = 0xFF;
  f[4] = 2;  // warm-up
  const auto seconds = static_cast<uint16_t>(t < 0 ? 0 : std::floor(t));
  f[18] = uint8_t(seconds);
  f[19] = uint8_t(seconds >> 8);
  return f;
}

}  // namespace sim
