// The VGA colour table and its ports.
#include "emulator/pc/vga_dac.h"

namespace {

DacTable MakeDefaultTable() {
  DacTable t{};
  // CGA colours.
  static const DacEntry kCga[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) t[static_cast<size_t>(i)] = kCga[i];
  static const uint8_t kGray[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) t[static_cast<size_t>(16 + i)] = {kGray[i], kGray[i], kGray[i]};

  // Each ring walks blue, magenta, red, yellow, green, cyan and back in 24
  // steps between a low and a high level, five levels per edge.
  static const uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  size_t index = 32;
  for (const auto& intensity : kLevels) {
    for (const auto& lv : intensity) {
      const uint8_t lo = lv[0];
      const uint8_t hi = lv[4];
      for (int step = 0; step < 24; ++step) {
        const int edge = step / 4;
        const int k = step % 4;
        const uint8_t up = lv[k];
        const uint8_t down = lv[4 - k];
        DacEntry e{};
        switch (edge) {
          case 0: e = {up, lo, hi}; break;     // blue to magenta: red rises
          case 1: e = {hi, lo, down}; break;   // magenta to red: blue falls
          case 2: e = {hi, up, lo}; break;     // red to yellow: green rises
          case 3: e = {down, hi, lo}; break;   // yellow to green: red falls
          case 4: e = {lo, hi, up}; break;     // green to cyan: blue rises
          default: e = {lo, down, hi}; break;  // cyan to blue: green falls
        }
        t[index++] = e;
      }
    }
  }
  // 248..255 stay black.
  return t;
}

uint8_t Component(const DacEntry& e, uint8_t which) {
  return which == 0 ? e.red : which == 1 ? e.green : e.blue;
}

}  // namespace

const DacTable& DefaultDacTable() {
  static const DacTable table = MakeDefaultTable();
  return table;
}

void VgaDac::AttachTo(IsaBus& bus) { bus.Attach(kReadIndexPort, kDataPort, this); }

void VgaDac::Reset() {
  table_ = DefaultDacTable();
  write_index_ = 0;
  write_component_ = 0;
  read_index_ = 0;
  read_component_ = 0;
  last_index_was_read_ = false;
  if (on_change) on_change();
}

uint8_t VgaDac::Read8(uint16_t port) {
  switch (port) {
    case kWriteIndexPort: return write_index_;
    case kDataPort: {
      const uint8_t value = Component(table_[read_index_], read_component_);
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
      }
      return value;
    }
    default: return last_index_was_read_ ? 0x03 : 0x00;  // the DAC state register
  }
}

void VgaDac::Write8(uint16_t port, uint8_t value) {
  switch (port) {
    case kReadIndexPort:
      read_index_ = value;
      read_component_ = 0;
      last_index_was_read_ = true;
      break;
    case kWriteIndexPort:
      write_index_ = value;
      write_component_ = 0;
      last_index_was_read_ = false;
      break;
    case kDataPort: {
      const auto v = static_cast<uint8_t>(value & 0x3F);
      if (write_component_ == 0) pending_.red = v;
      if (write_component_ == 1) pending_.green = v;
      if (write_component_ == 2) pending_.blue = v;
      if (++write_component_ == 3) {
        table_[write_index_++] = pending_;
        write_component_ = 0;
        if (on_change) on_change();
      }
      break;
    }
    default: break;
  }
}
