// The real-speed clock.
#include "platform/host/clock.h"

#include <thread>

// Measures emulated time as steady wall time since construction, less the stopped time counted
// since then. NowNs never goes backwards, and WaitUntil sleeps against the same start point.
RealClock::RealClock(const std::atomic<uint64_t>* stopped_ns)
    : stopped_ns_(stopped_ns), stopped_at_start_(stopped_ns != nullptr ? stopped_ns->load() : 0) {}

std::chrono::nanoseconds RealClock::Stopped() const {
  if (stopped_ns_ == nullptr) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(stopped_ns_->load(std::memory_order_relaxed) - stopped_at_start_);
}

uint64_t RealClock::NowNs() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_ - Stopped();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  const uint64_t now = ns > 0 ? static_cast<uint64_t>(ns) : 0;
  uint64_t latest = latest_ns_.load(std::memory_order_relaxed);
  // A failed exchange reloads latest, so the loop ends once this time is stored or another thread
  // has stored one at least as late.
  while (now > latest && !latest_ns_.compare_exchange_weak(latest, now, std::memory_order_relaxed)) {
  }
  return now > latest ? now : latest;
}

void RealClock::WaitUntil(uint64_t ns) {
  std::this_thread::sleep_until(start_ + Stopped() + std::chrono::nanoseconds(ns));
}
