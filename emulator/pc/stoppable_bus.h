// The emulated PC's ISA bus with a way out: once a stop is requested (a
// second Ctrl-C, SIGTERM), the next port access ends the program's run by
// throwing ProgramExit with the stop's exit code.
#pragma once

#include <atomic>

#include "emulator/isa_bus.h"
#include "emulator/machine_layer/pc_services.h"

// A stop request: -1 while none; else the exit code. Settable from a
// signal handler.
class StopRequest {
 public:
  void Request(uint8_t code) {
    int none = -1;
    code_.compare_exchange_strong(none, code);
  }
  bool requested() const { return code_.load(std::memory_order_relaxed) >= 0; }
  // Throws ProgramExit if a stop was requested.
  void Check() const {
    const int code = code_.load(std::memory_order_relaxed);
    if (code >= 0) throw ProgramExit{static_cast<uint8_t>(code)};
  }

 private:
  std::atomic<int> code_{-1};
};

static_assert(std::atomic<int>::is_always_lock_free, "stops are requested from a signal handler");

// final, and IsaBus's accesses inline: the check and the access are one call.
class StoppableBus final : public IsaBus {
 public:
  explicit StoppableBus(const StopRequest& stop) : stop_(stop) {}

  void Out8(uint16_t port, uint8_t value) override {
    if (stop_.requested()) [[unlikely]]
      Stop();
    IsaBus::Out8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) override {
    if (stop_.requested()) [[unlikely]]
      Stop();
    IsaBus::Out16(port, value);
  }
  uint8_t In8(uint16_t port) override {
    if (stop_.requested()) [[unlikely]]
      Stop();
    return IsaBus::In8(port);
  }
  uint16_t In16(uint16_t port) override {
    if (stop_.requested()) [[unlikely]]
      Stop();
    return IsaBus::In16(port);
  }

 private:
  // Out of line, so an access that goes on keeps no state for the throw.
  [[noreturn, gnu::noinline, gnu::cold]] void Stop() const {
    stop_.Check();
    __builtin_unreachable();
  }

  const StopRequest& stop_;
};
