// Keeps the port-to-device table, and logs accesses to the trace.
#include "emulator/isa_bus.h"

#include <algorithm>

#include "emulator/trace_log.h"

uint16_t PortDevice::Read16(uint16_t port) {
  const uint8_t low = Read8(port);
  const uint8_t high = Read8(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

void PortDevice::Write16(uint16_t port, uint16_t value) {
  Write8(port, static_cast<uint8_t>(value & 0xFF));
  Write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

IsaBus::IsaBus() : devices_(new PortDevice*[kPorts]()) {}

void IsaBus::Attach(uint16_t first, uint16_t last, PortDevice* device) {
  claims_.push_back(Claim{first, last, device});
  // The newest claim wins, so it only overwrites its own range.
  for (uint32_t port = first; port <= last; ++port) devices_[port] = device;
}

void IsaBus::Detach(PortDevice* device) {
  std::erase_if(claims_, [device](const Claim& c) { return c.device == device; });
  RebuildDevices();
}

// Claims in order, so a later one overwrites an earlier one where they overlap.
void IsaBus::RebuildDevices() {
  std::fill_n(devices_.get(), kPorts, nullptr);
  for (const Claim& c : claims_) {
    for (uint32_t port = c.first; port <= c.last; ++port) devices_[port] = c.device;
  }
}

void IsaBus::TracedOut8(uint16_t port, uint8_t value) {
  trace_->Out8(port, value);
  if (PortDevice* d = Find(port)) d->Write8(port, value);
}

void IsaBus::TracedOut16(uint16_t port, uint16_t value) {
  trace_->Out16(port, value);
  if (PortDevice* d = Find(port)) d->Write16(port, value);
}

uint8_t IsaBus::TracedIn8(uint16_t port) {
  PortDevice* d = Find(port);
  const uint8_t value = d != nullptr ? d->Read8(port) : 0xFF;
  trace_->In8(port, value);
  return value;
}

uint16_t IsaBus::TracedIn16(uint16_t port) {
  PortDevice* d = Find(port);
  const uint16_t value = d != nullptr ? d->Read16(port) : 0xFFFF;
  trace_->In16(port, value);
  return value;
}
