// The emulated PC's ISA bus: devices claim port ranges; a port nothing claims
// reads all ones and drops writes, as on a real bus with nothing behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/port_bus.h"

class TraceLog;

// A device on the bus. 16-bit accesses default to two byte accesses
// (port, then port + 1); a device that takes words in one cycle overrides them.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t Read8(uint16_t port) = 0;
  virtual void Write8(uint16_t port, uint8_t value) = 0;
  virtual uint16_t Read16(uint16_t port);
  virtual void Write16(uint16_t port, uint16_t value);
};

class IsaBus : public PortBus {
 public:
  // Claims ports first..last for the device; later claims win on overlap.
  void Attach(uint16_t first, uint16_t last, PortDevice* device);
  void Detach(PortDevice* device);
  // Every access is logged here when set.
  void SetTrace(TraceLog* trace) { trace_ = trace; }

  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;

 private:
  struct Claim {
    uint16_t first;
    uint16_t last;
    PortDevice* device;
  };
  PortDevice* Find(uint16_t port) const;

  std::vector<Claim> claims_;
  TraceLog* trace_ = nullptr;
};
