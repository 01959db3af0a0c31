// The GF1's register interface, global registers and mix.
#include "emulator/gf1/gf1_chip.h"

#include <algorithm>

#include "emulator/gf1/gf1_mix_tables.h"
#include "emulator/gf1/gf1_register_table.h"

using namespace gf1;

namespace {

// Bit 6 of 0x41 and 0x49 as read: their IRQ pending, which never is, as the
// model has no DMA and no sampling.
constexpr uint8_t kIrqPendingBit = 0x40;

// A global register's value on the data latch, taken by the width its row
// gives (at compile time: a case below that disagrees with its row does not
// build).
template <uint8_t kReg>
constexpr uint8_t GlobalByte(uint16_t word) {
  static_assert(kWrites[kReg].reaches == Reaches::kGlobal && kWrites[kReg].byte_wide());
  return static_cast<uint8_t>(word >> kWrites[kReg].shift);
}
template <uint8_t kReg>
constexpr uint16_t GlobalWord(uint16_t word) {
  static_assert(kWrites[kReg].reaches == Reaches::kGlobal && !kWrites[kReg].byte_wide());
  return word;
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
  const Reaches reaches = kWrites[selected_register_].reaches;
  if (reaches != Reaches::kVoice && reaches != Reaches::kGlobal) [[unlikely]]
    UnknownWritten(selected_register_);
}

void Gf1Chip::WriteDataHigh(uint8_t value) {
  latch_ = static_cast<uint16_t>((latch_ & 0x00FF) | (value << 8));
  WriteRegister(selected_register_, latch_);
}

// The table says what the number reaches and on which half of the latch;
// a global register's case says where it is held.
void Gf1Chip::WriteRegister(uint8_t reg, uint16_t word) {
  const Decode decode = kWrites[reg];
  if (decode.reaches == Reaches::kVoice) {
    voices_[selected_voice_].Write(reg, static_cast<uint16_t>(word >> decode.shift));
    return;
  }
  switch (reg) {
    case kActiveVoices: active_voices_ = GlobalByte<kActiveVoices>(word); break;
    case kDramDmaControl: dma_control_ = GlobalByte<kDramDmaControl>(word); break;
    case kDramAddressLow: dram_address_low_ = GlobalWord<kDramAddressLow>(word); break;
    case kDramAddressHigh: dram_address_high_ = GlobalByte<kDramAddressHigh>(word); break;
    case kTimerControl: timer_control_ = GlobalByte<kTimerControl>(word); break;
    case kSamplingControl: sampling_control_ = GlobalByte<kSamplingControl>(word); break;
    case kReset: {
      const uint8_t was = reset_;
      reset_ = GlobalByte<kReset>(word) & kResetBits;
      // A write that holds the chip in reset, or the one that takes it out,
      // also clears the DAC and IRQ enables: they stick only when written
      // while the chip runs.
      if ((reset_ & kResetRun) == 0 || (was & kResetRun) == 0) reset_ &= kResetRun;
      // Reset stops every voice and ramp, silences them (dropping their
      // pending IRQs), sets their pan to 7 and sets 14 active voices; the
      // voices' addresses, frequencies and ramp rates and bounds stay, and
      // so do the other global registers and Voice Select.
      if ((reset_ & kResetRun) == 0) {
        for (Gf1Voice& v : voices_) v.Reset();
        active_voices_ = kResetActiveVoices;
      }
      break;
    }
    // Unmodelled or no register: the write goes nowhere. Every global
    // register the table has the model keep has its case above.
    default: UnknownWritten(reg); break;
  }
}

void Gf1Chip::UnknownWritten(uint8_t reg) {
  if (kWrites[reg].reaches == Reaches::kUnmodelled) {
    Report(unknown_.unmodelled_writes, Gf1UnknownAccess::Kind::kUnmodelledRegister, reg, true);
  } else {
    Report(unknown_.writes, Gf1UnknownAccess::Kind::kUnknownRegister, reg, true);
  }
}

uint16_t Gf1Chip::UnknownRead(uint8_t reg) {
  if (kReads[reg].reaches == Reaches::kUnmodelled) {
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
  const Decode decode = kReads[reg];
  uint16_t value;
  if (decode.reaches == Reaches::kVoice) {
    value = voices_[selected_voice_].Read(decode.number);
  } else if (decode.reaches == Reaches::kGlobal) {
    value = ReadGlobal(decode.number);
  } else {
    return UnknownRead(reg);  // write-only or no such register: all ones
  }
  return static_cast<uint16_t>(value << decode.shift);
}

// A global register as a read gives it, by its row's number.
uint16_t Gf1Chip::ReadGlobal(uint8_t number) {
  switch (number) {
    // The count in bits 4..0; bits 7..5 read as ones.
    case kActiveVoices: return static_cast<uint8_t>(0xE0 | (active_voices_ & 0x1F));
    case kIrqSourceNumber: return ReadIrqSource();
    case kDramDmaControl: return static_cast<uint8_t>(dma_control_ & ~kIrqPendingBit);
    case kSamplingControl: return static_cast<uint8_t>(sampling_control_ & ~kIrqPendingBit);
    case kDramAddressLow: return dram_address_low_;
    default: return GlobalRegister(number);
  }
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
  if (kWrites[reg].reaches != Reaches::kGlobal || !kWrites[reg].byte_wide()) return 0;
  switch (reg) {
    case kActiveVoices: return active_voices_;
    case kDramDmaControl: return dma_control_;
    case kDramAddressHigh: return dram_address_high_;
    case kTimerControl: return timer_control_;
    case kSamplingControl: return sampling_control_;
    case kReset: return reset_;
    default: return 0;  // every 8-bit global register the table has written is above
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
