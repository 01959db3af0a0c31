// GF1 register numbers and the bit fields of its control registers, as the
// chip model and its tests name them (gf1_register_table.h: what each is).
#pragma once

#include <cstdint>

namespace gf1 {

// Per-voice registers (write numbers; each reads back at number + 0x80).
inline constexpr uint8_t kVoiceControl = 0x00;      // 8-bit, bit fields below
inline constexpr uint8_t kFrequencyControl = 0x01;  // 16-bit: bits 15..10 integer, 9..1 fraction
inline constexpr uint8_t kStartHigh = 0x02;         // 16-bit: bits 12..0 = address bits 19..7
inline constexpr uint8_t kStartLow = 0x03;          // 16-bit: bits 15..9 = address bits 6..0
inline constexpr uint8_t kEndHigh = 0x04;
inline constexpr uint8_t kEndLow = 0x05;
inline constexpr uint8_t kRampRate = 0x06;   // 8-bit: bits 5..0 increment, 7..6 scale
inline constexpr uint8_t kRampStart = 0x07;  // 8-bit: top 8 bits of the 12-bit volume index
inline constexpr uint8_t kRampEnd = 0x08;
inline constexpr uint8_t kCurrentVolume = 0x09;  // 16-bit: bits 15..4 the 12-bit index
inline constexpr uint8_t kCurrentHigh = 0x0A;    // 16-bit, as Start High
inline constexpr uint8_t kCurrentLow = 0x0B;     // 16-bit: bits 15..9 address, 8..0 fraction
inline constexpr uint8_t kPan = 0x0C;            // 8-bit: 0 (left) .. 15 (right)
inline constexpr uint8_t kVolumeControl = 0x0D;  // 8-bit, bit fields below
inline constexpr uint8_t kVoiceRegCount = 0x0E;

// Global registers.
inline constexpr uint8_t kActiveVoices = 0x0E;    // 8-bit: bits 4..0 = voices - 1
inline constexpr uint8_t kDramDmaControl = 0x41;  // 8-bit; read at 0x41, bit 6 the DMA IRQ pending
inline constexpr uint8_t kDramAddressLow = 0x43;  // 16-bit: DRAM address bits 15..0
inline constexpr uint8_t kDramAddressHigh =
    0x44;                                       // 8-bit: DRAM address bits 23..16 (19..16 decoded)
inline constexpr uint8_t kTimerControl = 0x45;  // 8-bit
inline constexpr uint8_t kSamplingControl =
    0x49;                                     // 8-bit; read at 0x49, bit 6 the sampling IRQ pending
inline constexpr uint8_t kReset = 0x4C;       // 8-bit, bit fields below
inline constexpr uint8_t kReadOffset = 0x80;  // added to a voice register's number to read it
inline constexpr uint8_t kActiveVoicesRead = 0x8E;
inline constexpr uint8_t kIrqSource = 0x8F;        // read only, layout below
inline constexpr uint8_t kIrqSourceNumber = 0x0F;  // its row's number: it reads at + 0x80

// Global registers the card has and the model does not model (no DMA,
// timers, sampling or joystick): gf1_register_table.h says which of them
// read back.
inline constexpr uint8_t kDmaStartAddress = 0x42;    // 16-bit
inline constexpr uint8_t kTimer1Count = 0x46;        // 8-bit
inline constexpr uint8_t kTimer2Count = 0x47;        // 8-bit
inline constexpr uint8_t kSamplingFrequency = 0x48;  // 8-bit
inline constexpr uint8_t kJoystickTrim = 0x4B;       // 8-bit

// Voice Control (0x00).
inline constexpr uint8_t kVcStopped = 0x01;
inline constexpr uint8_t kVcStop = 0x02;
inline constexpr uint8_t kVc16Bit = 0x04;
inline constexpr uint8_t kVcLoop = 0x08;
inline constexpr uint8_t kVcBidirectional = 0x10;
inline constexpr uint8_t kVcIrqEnable = 0x20;
inline constexpr uint8_t kVcDecreasing = 0x40;
inline constexpr uint8_t kVcIrqPending = 0x80;

// Volume Control (0x0D). Roll-over belongs to the voice's address engine:
// at a bound with loop off, the IRQ fires and the voice plays on.
inline constexpr uint8_t kRcStopped = 0x01;
inline constexpr uint8_t kRcStop = 0x02;
inline constexpr uint8_t kRcRollOver = 0x04;
inline constexpr uint8_t kRcLoop = 0x08;
inline constexpr uint8_t kRcBidirectional = 0x10;
inline constexpr uint8_t kRcIrqEnable = 0x20;
inline constexpr uint8_t kRcDecreasing = 0x40;
inline constexpr uint8_t kRcIrqPending = 0x80;

// Reset (0x4C).
inline constexpr uint8_t kResetRun = 0x01;        // clear: the synthesizer is held in reset
inline constexpr uint8_t kResetDacEnable = 0x02;  // the output stage passes the mix
inline constexpr uint8_t kResetIrqEnable = 0x04;  // voice/ramp IRQs reach the interrupt line
inline constexpr uint8_t kResetBits = 0x07;       // the register's only bits

// IRQ Source (0x8F), as the card's published register description gives
// it: bits 4..0 the voice, bit 5 always set, bit 6 clear for a ramp IRQ,
// bit 7 clear for a wave IRQ. 0xE0 when nothing is pending.
inline constexpr uint8_t kIsAlwaysSet = 0x20;
inline constexpr uint8_t kIsNoRampIrq = 0x40;
inline constexpr uint8_t kIsNoWaveIrq = 0x80;
inline constexpr uint8_t kIsNothingPending = 0xE0;

// IRQ Status port (base + 0x006).
inline constexpr uint8_t kStatusWaveIrq = 0x20;
inline constexpr uint8_t kStatusRampIrq = 0x40;

}  // namespace gf1
