// The GF1's register interface, global registers and mix.
#include "emulator/gf1/gf1_chip.h"

#include <algorithm>

#include "emulator/gf1/gf1_mix_tables.h"

using namespace gf1;

namespace {

// Bit 6 of 0x41 and 0x49 as read: their IRQ pending, which never is, as the
// model has no DMA and no sampling.
constexpr uint8_t kIrqPendingBit = 0x40;

bool IsVoiceWrite(uint8_t reg) { return reg < kVoiceRegCount; }
bool IsVoiceRead(uint8_t reg) { return reg >= kReadOffset && reg < kReadOffset + kVoiceRegCount; }
// A register a write reaches in the model.
bool IsModelledWrite(uint8_t reg) {
  return IsVoiceWrite(reg) || reg == kActiveVoices || reg == kDramDmaControl ||
         reg == kDramAddressLow || reg == kDramAddressHigh || reg == kTimerControl ||
         reg == kSamplingControl || reg == kReset;
}

}  // namespace

Gf1Chip::Gf1Chip(uint32_t memoryKb) : dram_(memoryKb) {}

int Gf1Chip::active_voices() const {
  return std::max(kMinActiveVoices, (active_voices_ & 0x1F) + 1);
}

void Gf1Chip::WriteData(uint16_t word) {
  latch_ = word;
  WriteRegister(selected_register_, word);
}

// The low byte waits in the latch for the high one, so a 16-bit register
// written in two bytes changes once, to its whole new value. A write the
// model has nothing behind is reported as it is made.
void Gf1Chip::WriteDataLow(uint8_t value) {
  latch_ = static_cast<uint16_t>((latch_ & 0xFF00) | value);
  if (!IsModelledWrite(selected_register_)) [[unlikely]]
    UnknownWritten(selected_register_);
}

void Gf1Chip::WriteDataHigh(uint8_t value) {
  latch_ = static_cast<uint16_t>((latch_ & 0x00FF) | (value << 8));
  WriteRegister(selected_register_, latch_);
}

void Gf1Chip::WriteRegister(uint8_t reg, uint16_t word) {
  const auto high = static_cast<uint8_t>(word >> 8);
  if (IsVoiceWrite(reg)) {
    voices_[selected_voice_].Write(reg, IsByteVoiceRegister(reg) ? high : word);
    return;
  }
  switch (reg) {
    case kActiveVoices: active_voices_ = high; break;
    case kDramDmaControl: dma_control_ = high; break;
    case kDramAddressLow: dram_address_low_ = word; break;
    case kDramAddressHigh: dram_address_high_ = high; break;
    case kTimerControl: timer_control_ = high; break;
    case kSamplingControl: sampling_control_ = high; break;
    case kReset: {
      const uint8_t was = reset_;
      reset_ = high & kResetBits;
      // A write that holds the chip in reset, or the one that takes it out,
      // also clears the DAC and IRQ enables: they stick only when written
      // while the chip runs.
      if ((reset_ & kResetRun) == 0 || (was & kResetRun) == 0) reset_ &= kResetRun;
      // Reset stops every voice and ramp, silences them (dropping their
      // pending IRQs), centres their pan and sets 14 active voices; the
      // voices' addresses, frequencies and ramp rates and bounds stay, and
      // so do the other global registers and Voice Select.
      if ((reset_ & kResetRun) == 0) {
        for (Gf1Voice& v : voices_) v.Reset();
        active_voices_ = kResetActiveVoices;
      }
      break;
    }
    default: UnknownWritten(reg); break;  // the write goes nowhere
  }
}

void Gf1Chip::UnknownWritten(uint8_t reg) {
  if (IsUnmodelledRegister(reg)) {
    Report(unknown_.unmodelled_writes, Gf1UnknownAccess::Kind::kUnmodelledRegister, reg, true);
  } else {
    Report(unknown_.writes, Gf1UnknownAccess::Kind::kUnknownRegister, reg, true);
  }
}

uint16_t Gf1Chip::UnknownRead(uint8_t reg) {
  if (reg == kDmaStartAddress) {
    Report(unknown_.unmodelled_reads, Gf1UnknownAccess::Kind::kUnmodelledRegister, reg, false);
  } else {
    Report(unknown_.reads, Gf1UnknownAccess::Kind::kUnknownRegister, reg, false);
  }
  return 0xFFFF;
}

void Gf1Chip::Report(uint64_t& count, Gf1UnknownAccess::Kind kind, uint8_t reg, bool written) {
  ++count;
  ReportUnknown(Gf1UnknownAccess{kind, reg, written});
}

uint16_t Gf1Chip::ReadData() {
  const uint8_t reg = selected_register_;
  if (IsVoiceRead(reg)) {
    const auto voice_reg = static_cast<uint8_t>(reg - kReadOffset);
    const uint16_t value = voices_[selected_voice_].Read(voice_reg);
    return IsByteVoiceRegister(voice_reg) ? static_cast<uint16_t>(value << 8) : value;
  }
  uint8_t byte;
  switch (reg) {
    // The count in bits 4..0; bits 7..5 read as ones.
    case kActiveVoicesRead: byte = static_cast<uint8_t>(0xE0 | (active_voices_ & 0x1F)); break;
    case kIrqSource: byte = ReadIrqSource(); break;
    case kDramDmaControl: byte = static_cast<uint8_t>(dma_control_ & ~kIrqPendingBit); break;
    case kSamplingControl: byte = static_cast<uint8_t>(sampling_control_ & ~kIrqPendingBit); break;
    case kTimerControl: byte = timer_control_; break;
    case kReset: byte = reset_; break;
    case kDramAddressLow: return dram_address_low_;
    case kDramAddressHigh: byte = dram_address_high_; break;
    default: return UnknownRead(reg);  // write-only or no such register: all ones
  }
  return static_cast<uint16_t>(byte << 8);
}

// Reports the lowest voice with an IRQ pending and acknowledges it.
uint8_t Gf1Chip::ReadIrqSource() {
  for (int v = 0; v < kVoices; ++v) {
    Gf1Voice& voice = voices_[static_cast<std::size_t>(v)];
    if (!voice.wave_irq_pending() && !voice.ramp_irq_pending()) continue;
    uint8_t value = static_cast<uint8_t>(kIsAlwaysSet | v);
    if (!voice.wave_irq_pending()) value |= kIsNoWaveIrq;
    if (!voice.ramp_irq_pending()) value |= kIsNoRampIrq;
    voice.ClearIrqs();
    return value;
  }
  return kIsNothingPending;
}

uint8_t Gf1Chip::IrqStatus() const {
  uint8_t status = 0;
  for (const Gf1Voice& v : voices_) {
    if (v.wave_irq_pending()) status |= kStatusWaveIrq;
    if (v.ramp_irq_pending()) status |= kStatusRampIrq;
  }
  return status;
}

bool Gf1Chip::IrqLineAsserted() const {
  return (reset_ & kResetIrqEnable) != 0 && IrqStatus() != 0;
}

uint8_t Gf1Chip::GlobalRegister(uint8_t reg) const {
  switch (reg) {
    case kActiveVoices: return active_voices_;
    case kDramDmaControl: return dma_control_;
    case kDramAddressHigh: return dram_address_high_;
    case kTimerControl: return timer_control_;
    case kSamplingControl: return sampling_control_;
    case kReset: return reset_;
    default: return 0;
  }
}

void Gf1Chip::Render(float* left, float* right, int frames) {
  std::fill_n(left, frames, 0.0F);
  std::fill_n(right, frames, 0.0F);
  if (!running()) return;
  const Gf1MixTables& tables = Gf1MixTables::Get();
  const int count = active_voices();
  for (int v = 0; v < count; ++v) {
    voices_[static_cast<std::size_t>(v)].Render(dram_, tables, left, right, frames);
  }
  if (!audible()) {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
  }
}
