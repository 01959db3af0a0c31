// The port bus as the emulated PC's machine layer sees it: one call per x86 port
// access. The emulated PC's ISA bus and the tests' recording bus implement it.
#pragma once

#include <cstdint>

class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
};
