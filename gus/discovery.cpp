// Card discovery and reset: the ULTRASND port, the probe, the memory size
// and the synthesizer reset with its voice count and frequency divisor.
#include "env/env.h"
#include "gus/dram_access.h"
#include "gus/gus.h"
#include "gus/ports.h"
#include "machine/machine.h"

CountedText<20> GusEnvText = {};
bool GusPresent = false;
uint16_t GusMemoryKb = 0;
uint8_t GusActiveVoices = 0;
uint16_t GusRateDivisor = 37;

// Hz per Frequency Control unit, entry N-1 for N active voices. The card
// serves one voice every 16 cycles of its 9.8784 MHz clock (1.619695497 us),
// so it makes 617,400 / N frames a second, and a voice steps FC / 1024
// samples a frame: a unit is (617,400 / N) / 1024 Hz, both divisions rounded
// down, for N from 9 to 32. Entries 1 to 8 are 592 / N rounded to nearest
// (592 = 16 x 37, the 16-voice entry), a little below the formula's. The
// card runs at least 14 voices, so below 14 it makes 44,100 frames a second
// whatever the entry says. tests/gus/divisor_table_test.cpp recomputes it.
const uint16_t GusDivisorTable[32] = {
    592, 296, 197, 148, 118, 99, 85, 74,  // 1..8 voices
    66,  60,  54,  50,  46,  43, 40, 37,  // 9..16
    35,  33,  31,  30,  28,  27, 26, 25,  // 17..24
    24,  23,  22,  21,  20,  20, 19, 18,  // 25..32
};

namespace {

const uint16_t DefaultPort = 0x220;
const uint16_t LowestPort = 0x210;
const uint16_t HighestPort = 0x260;
const uint16_t PortStep = 0x10;

const CountedString UltrasndName = MakeCounted("ULTRASND");

// 8-bit registers are written and read through Data High.
void WriteRegister(uint8_t reg, uint8_t value) {
  OutByte(GusPort(GusPortRegisterSelect), reg);
  OutByte(GusPort(GusPortDataHigh), value);
}

void ReadRegister(uint8_t reg) {
  OutByte(GusPort(GusPortRegisterSelect), reg);
  (void)InByte(GusPort(GusPortDataHigh));
}

// Reads up to three leading characters as a hexadecimal number; false when
// there are none or one is not a hexadecimal digit.
bool ReadPortNumber(const CountedText<20>& text, uint16_t* value) {
  const uint8_t digits = text.length < 3 ? text.length : 3;
  if (digits == 0) return false;
  uint16_t number = 0;
  for (uint8_t i = 0; i < digits; ++i) {
    const uint8_t c = text.text[i];
    uint8_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint8_t>(c - 'a' + 10);
    } else {
      return false;
    }
    number = static_cast<uint16_t>(number * 16 + digit);
  }
  *value = number;
  return true;
}

bool IsCardPort(uint16_t port) {
  return port >= LowestPort && port <= HighestPort && port % PortStep == 0;
}

// Resets the synthesizer at the port and lets it run (output still off).
void ResetAndRun(uint16_t port) {
  OutByte(static_cast<uint16_t>(port + GusPortRegisterSelect), GusRegReset);
  OutByte(static_cast<uint16_t>(port + GusPortDataHigh), 0x00);
  GusDelay();
  GusDelay();
  OutByte(static_cast<uint16_t>(port + GusPortRegisterSelect), GusRegReset);
  OutByte(static_cast<uint16_t>(port + GusPortDataHigh), 0x01);
  GusDelay();
  GusDelay();
}

// The port ULTRASND names in GusEnvText, when it names one a card can have.
bool NamedPort(uint16_t* port) { return ReadPortNumber(GusEnvText, port) && IsCardPort(*port); }

// The port where a card answers, or 0. The named port first, then the
// default, then the scan of every port a card can have in ascending order:
// the scan probes 0x220 again in its turn, so a card there that missed the
// first probe gets a second one.
uint16_t FindCard() {
  uint16_t named = 0;
  if (NamedPort(&named) && GusProbe(named)) return named;
  if (GusProbe(DefaultPort)) return DefaultPort;
  for (uint16_t port = LowestPort; port <= HighestPort;
       port = static_cast<uint16_t>(port + PortStep)) {
    if (GusProbe(port)) return port;
  }
  return 0;
}

}  // namespace

void GusDetect() {
  // ULTRASND's first 20 characters, then its leading blanks removed.
  const CountedString value = GetEnvValue(UltrasndName);
  GusEnvText.length = value.length < 20 ? value.length : 20;
  for (uint8_t i = 0; i < GusEnvText.length; ++i) GusEnvText.text[i] = value.text[i];
  uint8_t blanks = 0;
  while (blanks < GusEnvText.length && GusEnvText.text[blanks] == ' ') ++blanks;
  for (uint8_t i = blanks; i < GusEnvText.length; ++i)
    GusEnvText.text[i - blanks] = GusEnvText.text[i];
  GusEnvText.length = static_cast<uint8_t>(GusEnvText.length - blanks);

  GusBase = FindCard();
  GusPresent = GusBase != 0;
  if (GusPresent) {
    GusMemoryKb = GusMemorySize();
    GusReset(16);
  }
}

bool GusProbe(uint16_t port) {
  ResetAndRun(port);
  const uint16_t saved = GusBase;
  GusBase = port;  // the memory test goes through the port under test
  GusPoke(0, 0xAA);
  GusPoke(0x100, 0x55);  // a port that only echoes its last write reads 0x55
  const bool answered = GusPeek(0) == 0xAA;
  if (!answered) GusBase = saved;
  return answered;
}

uint16_t GusMemorySize() {
  GusPoke(0x40000, 0xAA);
  if (GusPeek(0x40000) != 0xAA) return 256;
  GusPoke(0x80000, 0xAA);
  if (GusPeek(0x80000) != 0xAA) return 512;
  GusPoke(0xC0000, 0xAA);
  if (GusPeek(0xC0000) != 0xAA) return 768;
  return 1024;
}

void GusReset(uint8_t count) {
  GusSelectedVoice = GusNoVoice;
  ResetAndRun(GusBase);
  WriteRegister(GusRegDramDmaControl, 0x00);
  WriteRegister(GusRegTimerControl, 0x00);
  WriteRegister(GusRegSamplingControl, 0x00);

  OutByte(GusPort(GusPortRegisterSelect), GusRegActiveVoices);
  GusActiveVoices = count;
  // A count of 0 writes 0xFF, which the card takes as 32 voices: keep the
  // 32-voice divisor. Counts above 32 are never passed; they get it too
  // rather than reading past the table.
  GusRateDivisor = (count >= 1 && count <= 32) ? GusDivisorTable[count - 1] : GusDivisorTable[31];
  OutByte(GusPort(GusPortDataHigh), static_cast<uint8_t>(static_cast<uint8_t>(count - 1) | 0xC0));

  (void)InByte(GusPort(GusPortIrqStatus));
  ReadRegister(GusRegDramDmaControl);
  ReadRegister(GusRegSamplingControl);
  ReadRegister(GusRegIrqSource);

  // Every voice and its ramp stand still. Voice Select is written straight,
  // past the cache, which stays empty.
  for (uint8_t v = 0; v < 32; ++v) {
    OutByte(GusPort(GusPortVoiceSelect), v);
    WriteRegister(GusRegVoiceControl, 0x03);
    WriteRegister(GusRegVolumeControl, 0x03);
  }

  ReadRegister(GusRegDramDmaControl);
  ReadRegister(GusRegSamplingControl);
  ReadRegister(GusRegIrqSource);
  WriteRegister(GusRegReset, 0x07);
}
