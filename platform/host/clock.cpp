// The real-speed clock.
#include "platform/host/clock.h"

#include <thread>

uint64_t RealClock::NowNs() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

void RealClock::WaitUntil(uint64_t ns) {
  std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(ns));
}
