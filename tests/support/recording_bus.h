// A port bus for tests: logs every access in order and answers reads from a
// script (per port, first in first out), or with a default value.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include "emulator/port_bus.h"

// Turns port traffic into values a test can compare. Each access on the bus appends a PortAccess
// to one log, and the free functions named like the bus methods build the expected entries for
// comparison with it. Reads get their value from Next first, so the log holds what the caller
// received.
struct PortAccess {
  enum class Op : uint8_t { Out8, Out16, In8, In16 };
  Op op;
  uint16_t port;
  uint16_t value;

  bool operator==(const PortAccess&) const = default;
};

// The value isn't narrowed to a byte here, so an expected 0x1FF never equals a logged Out8.
inline PortAccess Out8(uint16_t port, uint16_t value) {
  return {PortAccess::Op::Out8, port, value};
}
inline PortAccess Out16(uint16_t port, uint16_t value) {
  return {PortAccess::Op::Out16, port, value};
}
inline PortAccess In8(uint16_t port, uint16_t value) { return {PortAccess::Op::In8, port, value}; }
inline PortAccess In16(uint16_t port, uint16_t value) {
  return {PortAccess::Op::In16, port, value};
}

inline std::ostream& operator<<(std::ostream& os, const PortAccess& a) {
  // Indexed by Op's numeric value, so the order must match the enumerators.
  static const char* const names[] = {"out8", "out16", "in8", "in16"};
  // std::hex sticks to the stream; restoring the flags keeps later numbers in their former base.
  const auto flags = os.flags();
  os << names[static_cast<int>(a.op)] << " 0x" << std::hex << a.port << " 0x" << a.value;
  os.flags(flags);
  return os;
}

class RecordingBus : public PortBus {
 public:
  // The next reads of the port return these values, in order.
  void Script(uint16_t port, std::vector<uint16_t> values) {
    for (uint16_t v : values) script_[port].push_back(v);
  }
  // What an unscripted read returns.
  void SetDefaultRead(uint16_t value) { default_read_ = value; }

  const std::vector<PortAccess>& log() const { return log_; }
  // Unread scripted values and the default stay in force.
  void Clear() { log_.clear(); }

  void Out8(uint16_t port, uint8_t value) override {
    log_.push_back({PortAccess::Op::Out8, port, value});
  }
  void Out16(uint16_t port, uint16_t value) override {
    log_.push_back({PortAccess::Op::Out16, port, value});
  }
  uint8_t In8(uint16_t port) override {
    // A scripted 0x1234 is returned and logged as 0x34; the whole entry is used up.
    const auto value = static_cast<uint8_t>(Next(port) & 0xFF);
    log_.push_back({PortAccess::Op::In8, port, value});
    return value;
  }
  uint16_t In16(uint16_t port) override {
    const uint16_t value = Next(port);
    log_.push_back({PortAccess::Op::In16, port, value});
    return value;
  }

 private:
  uint16_t Next(uint16_t port) {
    auto it = script_.find(port);
    // A drained queue stays in the map, and front() on an empty deque is undefined.
    if (it == script_.end() || it->second.empty()) return default_read_;
    const uint16_t value = it->second.front();
    it->second.pop_front();
    return value;
  }

  std::vector<PortAccess> log_;
  std::map<uint16_t, std::deque<uint16_t>> script_;
  uint16_t default_read_ = 0xFF;
};
