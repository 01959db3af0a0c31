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

// What the process knows of its own stops, kept by a watcher thread (see
// the front end's signal routing) and read by the real-speed clock.
struct StopAccount {
  // Wall time (ns) the process spent stopped, in all.
  std::atomic<uint64_t> stopped_ns{0};
  // The steady clock's time (ns since its epoch) when the watcher last looked:
  // a stop that has not yet been counted lies after it.
  std::atomic<uint64_t> seen_ns{0};
  // How long the watcher may go between looks while the process runs.
  static constexpr uint64_t kLookNs = 20'000'000;
};

// The watcher's reckoning, one look at a time: a look is the steady clock's
// time, taken after a wait for a continue, and whether the wait took one.
// The process may be stopped anywhere, also between a wait's end and the
// time taken after it, so a continue may come a look after the gap it ends
// (a look more than two periods after the one before): a gap with no
// continue is held, unseen by the clock, for one more look.
// A look that takes no continue clears the gap held before it (that one was
// only the machine being busy), but a gap of its own is held in turn: on a
// starved machine gaps follow one another, and any of them may be a stop.
class StopLooks {
 public:
  // The first look is the account's seen_ns; period_ns is the longest the
  // watcher waits for a continue.
  StopLooks(StopAccount& account, uint64_t period_ns);
  void Look(uint64_t now_ns, bool continued);

 private:
  StopAccount& account_;
  const uint64_t period_ns_;
  uint64_t last_ns_;
  uint64_t gap_from_ns_ = 0;  // the look before a gap held for a continue, or 0
};

class RealClock : public Clock {
 public:
  // stops, if given, counts wall time during which the emulated PC did not
  // run (the process was stopped); it is left out of emulated time, and the
  // clock never runs past the watcher's last look, so the moments between a
  // continue and the stop's being counted never show as time gone by.
  explicit RealClock(const StopAccount* stops = nullptr);
  uint64_t NowNs() const override;
  void WaitUntil(uint64_t ns) override;

 private:
  // Wall time stopped since start_.
  std::chrono::nanoseconds Stopped() const;
  // Wall time since start_ that emulated time follows.
  std::chrono::nanoseconds Running() const;

  const StopAccount* stops_;
  uint64_t stopped_at_start_;
  // The latest time given: a stop counted generously never takes it back.
  mutable std::atomic<uint64_t> latest_ns_{0};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
