// The BIOS timer tick count (0040:006C) for a point in emulated time: the
// PIT's 1,193,182 Hz divided by 65,536, about 18.2065 ticks a second,
// wrapping at midnight (0x1800B0 ticks) as the BIOS does.
#pragma once

#include <cstdint>

constexpr uint32_t kTicksPerDay = 0x1800B0;

constexpr uint32_t BiosTicksAt(uint64_t ns) {
  __extension__ using Wide = unsigned __int128;
  const Wide ticks = static_cast<Wide>(ns) * 1193182u / (65536u * static_cast<Wide>(1000000000u));
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}
