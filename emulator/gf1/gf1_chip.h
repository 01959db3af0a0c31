// The GF1 synthesizer chip: its register interface (voice select, register
// select, the 16-bit data latch, DRAM data), the global registers, the 32
// voices, the sample memory and the mix at the chip's frame rate. It knows
// nothing of ports, time or the host's audio: Gf1Card does that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "emulator/gf1/gf1_dram.h"
#include "emulator/gf1/gf1_registers.h"
#include "emulator/gf1/gf1_unknown_access.h"
#include "emulator/gf1/gf1_voice.h"

// Register accesses the model has nothing behind, counted since power-on
// (which numbers those are: gf1_register_table.h).
struct Gf1UnknownRegisters {
  uint64_t writes = 0;  // to a number that is not a register of the card
  uint64_t reads = 0;   // of a number the card has nothing to read at (a write number, say)
  uint64_t unmodelled_writes = 0;  // to a register the card has and the model drops
  uint64_t unmodelled_reads = 0;   // of one of those the card can read
  bool operator==(const Gf1UnknownRegisters&) const = default;
};

class Gf1Chip {
 public:
  static constexpr int kVoices = 32;
  static constexpr int kMinActiveVoices = 14;
  static constexpr uint32_t kVoiceClockHz = 617400;  // 9.8784 MHz / 16

  explicit Gf1Chip(uint32_t memoryKb);

  // --- The register interface.
  // Voice Select: the chip decodes the low five bits.
  void SelectVoice(uint8_t value) { selected_voice_ = value & 0x1F; }
  uint8_t selected_voice() const { return selected_voice_; }
  void SelectRegister(uint8_t reg) { selected_register_ = reg; }
  uint8_t selected_register() const { return selected_register_; }

  // The data latch is 16 bits wide; an 8-bit register sits on its high
  // half. A word access carries the whole register at once; a byte to the
  // low half only waits in the latch, and a byte to the high half writes
  // the register with the latch's low half (the last low byte written).
  void WriteData(uint16_t word);
  void WriteDataLow(uint8_t value);
  void WriteDataHigh(uint8_t value);
  // Reads have the register's side effects (0x8F acknowledges what it
  // reports). Registers that cannot be read give all ones.
  uint16_t ReadData();

  // The listener is called for every access to a register the model has
  // nothing behind (an unknown or unmodelled register, written or read),
  // after it is counted.
  void SetUnknownListener(std::function<void(const Gf1UnknownAccess& access)> listener) {
    on_unknown_ = std::move(listener);
  }
  // Passes an access to the listener, if any (the card's ports use it too).
  void ReportUnknown(const Gf1UnknownAccess& access) const {
    if (on_unknown_) on_unknown_(access);
  }
  const Gf1UnknownRegisters& unknown_registers() const { return unknown_; }

  // DRAM Data: the byte at the address in 0x43/0x44.
  uint8_t ReadDramData() const { return dram_.Read(DramAddress()); }
  void WriteDramData(uint8_t value) { dram_.Write(DramAddress(), value); }

  // IRQ Status port: wave and ramp IRQs pending on any voice.
  uint8_t IrqStatus() const;
  // The interrupt line: an IRQ pending and Reset bit 2 set.
  bool IrqLineAsserted() const;

  // --- Synthesis.
  int active_voices() const;
  uint32_t frame_rate_hz() const { return kVoiceClockHz / static_cast<uint32_t>(active_voices()); }
  // Held in reset: nothing runs.
  bool running() const { return (reset_ & gf1::kResetRun) != 0; }
  // The mix reaches the output only when running with the DAC enabled.
  bool audible() const {
    return (reset_ & (gf1::kResetRun | gf1::kResetDacEnable)) ==
           (gf1::kResetRun | gf1::kResetDacEnable);
  }
  // Runs frames frames of the active voices, writing the mix (16-bit sample
  // scale, unclipped) to left/right. Silence while in reset or DAC off.
  void Render(float* left, float* right, int frames);

  // --- Read-only views, without side effects.
  uint8_t DramByte(uint32_t address) const { return dram_.Read(address); }
  uint8_t GlobalRegister(uint8_t reg) const;
  uint16_t dram_address_low() const { return dram_address_low_; }
  uint16_t VoiceRegister(int voice, uint8_t reg) const {
    return voices_[static_cast<std::size_t>(voice & 0x1F)].Read(reg);
  }
  const Gf1Dram& dram() const { return dram_; }

 private:
  uint32_t DramAddress() const {
    return (static_cast<uint32_t>(dram_address_high_ & 0x0F) << 16) | dram_address_low_;
  }
  void WriteRegister(uint8_t reg, uint16_t word);
  uint16_t ReadGlobal(uint8_t number);
  uint8_t ReadIrqSource();
  // Out of line: a driver that keeps to the card's registers never calls them.
  [[gnu::noinline, gnu::cold]] void UnknownWritten(uint8_t reg);
  [[gnu::noinline, gnu::cold]] uint16_t UnknownRead(uint8_t reg);
  void Report(uint64_t& count, Gf1UnknownAccess::Kind kind, uint8_t reg, bool written);

  Gf1Dram dram_;
  std::array<Gf1Voice, kVoices> voices_{};
  uint8_t selected_voice_ = 0;
  uint8_t selected_register_ = 0;
  uint16_t latch_ = 0;  // the data latch, as last written

  // 14 voices, the chip's count at power-on and after a reset.
  static constexpr uint8_t kResetActiveVoices = 0xCD;
  uint8_t active_voices_ = kResetActiveVoices;
  uint8_t dma_control_ = 0;
  uint16_t dram_address_low_ = 0;
  uint8_t dram_address_high_ = 0;
  uint8_t timer_control_ = 0;
  uint8_t sampling_control_ = 0;
  uint8_t reset_ = 0;  // powers on held in reset
  // Last, so the registers keep their places in the object.
  Gf1UnknownRegisters unknown_;
  std::function<void(const Gf1UnknownAccess& access)> on_unknown_;
};
