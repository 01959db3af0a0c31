// The GF1's registers, one row each: the number, the name, the width,
// whether it can be read, whether the model keeps it and where, and where
// the facts come from. The chip's decode (Gf1Chip: which number a write or a
// read reaches, on which half of the data latch, and what it reports as
// having nothing behind it) is looked up in the two tables made from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "emulator/gf1/gf1_registers.h"

namespace gf1 {

enum class Access : uint8_t { kReadWrite, kWriteOnly, kReadOnly };
enum class Held : uint8_t {
  kVoice,   // in each voice (Gf1Voice), the one Voice Select names
  kGlobal,  // in the chip (Gf1Chip)
};

struct Register {
  // The number a write selects; a read selects the same number, or
  // number + 0x80 below 0x10 (the voice registers, Active Voices and IRQ
  // Source, which is read only).
  uint8_t number;
  const char* name;
  uint8_t bits;  // 8: on the data latch's high half; 16: the whole latch
  Access access;
  // False: the card has it and the model drops what is written to it
  // (and reads it, where the card can, as all ones).
  bool modelled;
  Held held;
  // Where the register's description comes from: the section of the
  // card's programming documentation where an emulator's source names one,
  // else the emulators whose sources give it.
  const char* source;
};

constexpr uint8_t ReadNumber(const Register& r) {
  return r.number < 0x10 ? static_cast<uint8_t>(r.number + kReadOffset) : r.number;
}
constexpr bool IsWritten(const Register& r) { return r.access != Access::kReadOnly; }
constexpr bool IsRead(const Register& r) { return r.access != Access::kWriteOnly; }

// The table, in its own namespace for its short words.
namespace rows {
inline constexpr Access kRW = Access::kReadWrite;
inline constexpr Access kWO = Access::kWriteOnly;
inline constexpr Access kRO = Access::kReadOnly;
inline constexpr Held kVoice = Held::kVoice;
inline constexpr Held kGlobal = Held::kGlobal;
inline constexpr const char* kFromEmulators = "DOSBox 0.74, DOSBox-X, DOSBox Staging, MAME";
inline constexpr const char* kWithDosboxXRead =
    "DOSBox 0.74, DOSBox-X, DOSBox Staging, MAME; read back as DOSBox-X has it";
inline constexpr const char* kFromSection2611 =
    "SDK 2.22, section 2.6.1.1, as DOSBox Staging cites it";
inline constexpr const char* kFromSection2619 =
    "SDK 2.22, section 2.6.1.9, as DOSBox Staging cites it";
inline constexpr const char* kFromMame86Box = "MAME, 86Box";

// clang-format off
inline constexpr std::array<Register, 27> kTable = {{
    // number           name                      bits access modelled held  source
    {kVoiceControl,       "Voice Control",           8, kRW, true,  kVoice,  kFromEmulators},
    {kFrequencyControl,   "Frequency Control",      16, kRW, true,  kVoice,  kFromEmulators},
    {kStartHigh,          "Start Address High",     16, kRW, true,  kVoice,  kFromEmulators},
    {kStartLow,           "Start Address Low",      16, kRW, true,  kVoice,  kFromEmulators},
    {kEndHigh,            "End Address High",       16, kRW, true,  kVoice,  kFromEmulators},
    {kEndLow,             "End Address Low",        16, kRW, true,  kVoice,  kFromEmulators},
    {kRampRate,           "Volume Ramp Rate",        8, kRW, true,  kVoice,  kFromEmulators},
    {kRampStart,          "Volume Ramp Start",       8, kRW, true,  kVoice,  kFromEmulators},
    {kRampEnd,            "Volume Ramp End",         8, kRW, true,  kVoice,  kFromEmulators},
    {kCurrentVolume,      "Current Volume",         16, kRW, true,  kVoice,  kFromEmulators},
    {kCurrentHigh,        "Current Address High",   16, kRW, true,  kVoice,  kFromEmulators},
    {kCurrentLow,         "Current Address Low",    16, kRW, true,  kVoice,  kFromEmulators},
    {kPan,                "Pan Position",            8, kRW, true,  kVoice,  kFromEmulators},
    {kVolumeControl,      "Volume Ramp Control",     8, kRW, true,  kVoice,  kFromEmulators},
    {kActiveVoices,       "Active Voices",           8, kRW, true,  kGlobal, kWithDosboxXRead},
    {kIrqSourceNumber,    "IRQ Source",              8, kRO, true,  kGlobal, kFromEmulators},
    {kDramDmaControl,     "DRAM DMA Control",        8, kRW, true,  kGlobal, kFromSection2611},
    {kDmaStartAddress,    "DMA Start Address",      16, kRW, false, kGlobal, kFromEmulators},
    {kDramAddressLow,     "DRAM I/O Address Low",   16, kRW, true,  kGlobal, kFromEmulators},
    {kDramAddressHigh,    "DRAM I/O Address High",   8, kRW, true,  kGlobal, kFromEmulators},
    {kTimerControl,       "Timer Control",           8, kRW, true,  kGlobal, kFromEmulators},
    {kTimer1Count,        "Timer 1 Count",           8, kWO, false, kGlobal, kFromEmulators},
    {kTimer2Count,        "Timer 2 Count",           8, kWO, false, kGlobal, kFromEmulators},
    {kSamplingFrequency,  "Sampling Frequency",      8, kWO, false, kGlobal, kFromMame86Box},
    {kSamplingControl,    "Sampling Control",        8, kRW, true,  kGlobal, kFromEmulators},
    {kJoystickTrim,       "Joystick Trim DAC",       8, kWO, false, kGlobal, kFromMame86Box},
    {kReset,              "Reset",                   8, kRW, true,  kGlobal, kFromSection2619},
}};
// clang-format on
}  // namespace rows

inline constexpr const std::array<Register, 27>& kRegisters = rows::kTable;

// What an access to a number reaches, as the chip decodes it.
enum class Reaches : uint8_t {
  kNothing,     // no register of the card is there for this access
  kUnmodelled,  // the card's register, which the model drops
  kVoice,       // the selected voice's register
  kGlobal,      // the chip's register
};

// Four bytes, so an entry is one load.
struct alignas(4) Decode {
  Reaches reaches = Reaches::kNothing;
  uint8_t shift = 0;   // 8 for a register on the data latch's high half, else 0
  uint8_t number = 0;  // the register's row number (its write number)
  constexpr bool byte_wide() const { return shift != 0; }
};

namespace detail {
constexpr std::array<Decode, 256> MakeDecode(bool reads) {
  std::array<Decode, 256> table{};
  for (const Register& r : kRegisters) {
    if (reads ? !IsRead(r) : !IsWritten(r)) continue;
    Decode& d = table[reads ? ReadNumber(r) : r.number];
    // Two rows at one number would leave the table ill-formed: a constant
    // expression cannot throw, so the build stops here.
    if (d.reaches != Reaches::kNothing) throw "two registers at one number";
    d.reaches = !r.modelled              ? Reaches::kUnmodelled
                : r.held == Held::kVoice ? Reaches::kVoice
                                         : Reaches::kGlobal;
    d.shift = r.bits == 8 ? 8 : 0;
    d.number = r.number;
  }
  return table;
}
}  // namespace detail

// Looked up by the selected register's number.
inline constexpr std::array<Decode, 256> kWrites = detail::MakeDecode(false);
inline constexpr std::array<Decode, 256> kReads = detail::MakeDecode(true);

}  // namespace gf1
