// The emulated PC's clock. Devices ask it for "now" and catch up to it, so
// the same run can go in virtual time (as fast as the host can) or at real
// speed (time follows the wall clock, waits sleep).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  // Emulated time since power-on.
  virtual uint64_t NowNs() const = 0;
  // Returns once NowNs() has reached ns: at once in virtual time, after a
  // sleep at real speed.
  virtual void WaitUntil(uint64_t ns) = 0;
  // Where NowNs() is kept, for a clock that only moves in WaitUntil, so a
  // device can read the time without a call on every port access; nullptr
  // for a clock that moves by itself.
  virtual const uint64_t* NowNsLocation() const { return nullptr; }
};

class VirtualClock : public Clock {
 public:
  uint64_t NowNs() const override { return now_ns_; }
  void WaitUntil(uint64_t ns) override {
    if (ns > now_ns_) now_ns_ = ns;
  }
  const uint64_t* NowNsLocation() const override { return &now_ns_; }

 private:
  uint64_t now_ns_ = 0;
};

class RealClock : public Clock {
 public:
  // stopped_ns, if given, counts wall time during which the emulated PC did
  // not run (the process was stopped); it is left out of emulated time.
  explicit RealClock(const std::atomic<uint64_t>* stopped_ns = nullptr);
  uint64_t NowNs() const override;
  void WaitUntil(uint64_t ns) override;

 private:
  std::chrono::nanoseconds Stopped() const;

  const std::atomic<uint64_t>* stopped_ns_;
  uint64_t stopped_at_start_;
  // The latest time given: a stop counted generously never takes it back.
  mutable std::atomic<uint64_t> latest_ns_{0};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
