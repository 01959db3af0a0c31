// The VGA colour table (DAC): 256 entries of 6-bit red, green and blue,
// programmed through ports 0x3C7 (read index), 0x3C8 (write index) and
// 0x3C9 (data, three values per entry, advancing after the third).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "emulator/isa_bus.h"

struct DacEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;

  bool operator==(const DacEntry&) const = default;
};

using DacTable = std::array<DacEntry, 256>;

// The table the BIOS loads on a mode set: the 16 CGA colours, a 16-step
// gray ramp, nine 24-hue rings (three intensities by three saturations) and
// eight blacks, laid out like a VGA BIOS's default table.
const DacTable& DefaultDacTable();

class VgaDac : public PortDevice {
 public:
  static constexpr uint16_t kReadIndexPort = 0x3C7;
  static constexpr uint16_t kWriteIndexPort = 0x3C8;
  static constexpr uint16_t kDataPort = 0x3C9;

  VgaDac() { Reset(); }

  // Claims 0x3C7..0x3C9.
  void AttachTo(IsaBus& bus);

  uint8_t Read8(uint16_t port) override;
  void Write8(uint16_t port, uint8_t value) override;

  // Loads the default table; both indexes to 0.
  void Reset();

  const DacTable& table() const { return table_; }
  const DacEntry& entry(uint8_t index) const { return table_[index]; }
  uint8_t write_index() const { return write_index_; }

  // Called after every change to the table (the front end redraws).
  std::function<void()> on_change;

 private:
  DacTable table_{};
  uint8_t write_index_ = 0;
  uint8_t write_component_ = 0;
  DacEntry pending_{};
  uint8_t read_index_ = 0;
  uint8_t read_component_ = 0;
  bool last_index_was_read_ = false;
};
