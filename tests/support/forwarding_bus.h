// A port bus that passes every access on to another bus: tests derive from
// it to watch the accesses they care about on their way through.
#pragma once

#include "emulator/port_bus.h"

class ForwardingBus : public PortBus {
 public:
  explicit ForwardingBus(PortBus& next) : next_(next) {}

  void Out8(uint16_t port, uint8_t value) override { next_.Out8(port, value); }
  void Out16(uint16_t port, uint16_t value) override { next_.Out16(port, value); }
  uint8_t In8(uint16_t port) override { return next_.In8(port); }
  uint16_t In16(uint16_t port) override { return next_.In16(port); }

 private:
  PortBus& next_;
};
