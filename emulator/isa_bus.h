// The emulated PC's ISA bus: devices claim port ranges; a port nothing claims
// reads all ones and drops writes, as on a real bus with nothing behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/port_bus.h"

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

// The accesses are defined here so a bus built on this one (StoppableBus)
// makes them without a second call: a port access is on the show's hot path.
class IsaBus : public PortBus {
 public:
  static constexpr int kPorts = 0x10000;

  IsaBus();

  // Claims ports first..last for the device; later claims win on overlap.
  void Attach(uint16_t first, uint16_t last, PortDevice* device);
  void Detach(PortDevice* device);
  // Every access is logged here when set.
  void SetTrace(TraceLog* trace) { trace_ = trace; }

  // An untraced access is a table look-up and the device's call; a traced
  // one goes out of line.
  void Out8(uint16_t port, uint8_t value) override {
    if (trace_ != nullptr) [[unlikely]]
      return TracedOut8(port, value);
    if (PortDevice* d = Find(port)) d->Write8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) override {
    if (trace_ != nullptr) [[unlikely]]
      return TracedOut16(port, value);
    if (PortDevice* d = Find(port)) d->Write16(port, value);
  }
  uint8_t In8(uint16_t port) override {
    if (trace_ != nullptr) [[unlikely]]
      return TracedIn8(port);
    PortDevice* d = Find(port);
    return d != nullptr ? d->Read8(port) : 0xFF;
  }
  uint16_t In16(uint16_t port) override {
    if (trace_ != nullptr) [[unlikely]]
      return TracedIn16(port);
    PortDevice* d = Find(port);
    return d != nullptr ? d->Read16(port) : 0xFFFF;
  }

 private:
  struct Claim {
    uint16_t first;
    uint16_t last;
    PortDevice* device;
  };
  // The device behind each port: a new claim writes its range, a removal
  // rebuilds the table from the claims left.
  PortDevice* Find(uint16_t port) const { return devices_[port]; }
  void RebuildDevices();
  // Writes are logged before they are made, reads once their value is known.
  void TracedOut8(uint16_t port, uint8_t value);
  void TracedOut16(uint16_t port, uint16_t value);
  uint8_t TracedIn8(uint16_t port);
  uint16_t TracedIn16(uint16_t port);

  std::vector<Claim> claims_;
  std::unique_ptr<PortDevice*[]> devices_;
  TraceLog* trace_ = nullptr;
};
