// The real-speed clock.
#include "emulator/clock.h"

#include <thread>

RealClock::RealClock(const StopAccount* stops)
    : stops_(stops), stopped_at_start_(stops != nullptr ? stops->stopped_ns.load() : 0) {}

std::chrono::nanoseconds RealClock::Stopped() const {
  if (stops_ == nullptr) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(stops_->stopped_ns.load(std::memory_order_acquire) -
                                  stopped_at_start_);
}

std::chrono::nanoseconds RealClock::Running() const {
  auto now = std::chrono::steady_clock::now();
  if (stops_ == nullptr) return now - start_;
  // The look first: a stop counted before it was noted is then seen too.
  const uint64_t seen = stops_->seen_ns.load(std::memory_order_acquire);
  const std::chrono::nanoseconds stopped = Stopped();
  if (seen != 0) {
    const std::chrono::steady_clock::time_point bound{
        std::chrono::nanoseconds(seen + StopAccount::kLookNs)};
    if (now > bound) now = bound;
  }
  return now - start_ - stopped;
}

uint64_t RealClock::NowNs() const {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Running()).count();
  const uint64_t now = ns > 0 ? static_cast<uint64_t>(ns) : 0;
  uint64_t latest = latest_ns_.load(std::memory_order_relaxed);
  while (now > latest &&
         !latest_ns_.compare_exchange_weak(latest, now, std::memory_order_relaxed)) {
  }
  return now > latest ? now : latest;
}

void RealClock::WaitUntil(uint64_t ns) {
  std::this_thread::sleep_until(start_ + Stopped() + std::chrono::nanoseconds(ns));
}
