// The real-speed clock.
#include "emulator/clock.h"

#include <thread>

// Takes the stopped time already on the account as a baseline, so that only later stops hold this
// clock back.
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
    // Time runs at most kLookNs past the last look, so a stop not yet counted cannot carry the
    // clock further. A seen of 0 sets no bound.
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
  // Adds back the stopped time that Running subtracts.
  std::this_thread::sleep_until(start_ + Stopped() + std::chrono::nanoseconds(ns));
}

StopLooks::StopLooks(StopAccount& account, uint64_t period_ns)
    : account_(account), period_ns_(period_ns), last_ns_(account.seen_ns.load()) {}

// After a continue, the time since the look before the gap (or the last
// look), less the period the stop may have begun after that look, was spent
// stopped.
void StopLooks::Look(uint64_t now_ns, bool continued) {
  if (continued) {
    const uint64_t from = gap_from_ns_ != 0 ? gap_from_ns_ : last_ns_;
    if (now_ns > from + period_ns_) {
      account_.stopped_ns.fetch_add(now_ns - from - period_ns_, std::memory_order_release);
    }
  } else if (now_ns > last_ns_ + 2 * period_ns_) {
    // A stop may lie after the last look; up to that look there was none.
    if (gap_from_ns_ != 0) account_.seen_ns.store(last_ns_, std::memory_order_release);
    gap_from_ns_ = last_ns_;
    last_ns_ = now_ns;
    return;
  }
  gap_from_ns_ = 0;
  account_.seen_ns.store(now_ns, std::memory_order_release);
  last_ns_ = now_ns;
}
