// Card registers and memory: the select-then-data protocol, the
// selected-voice cache, the settle delay and byte/word access to card DRAM.
#include "gus/dram_access.h"
#include "gus/gus.h"
#include "gus/ports.h"
#include "machine/machine.h"

// Voice registers take three steps: select the voice, select the register, then move the data,
// bytes through Data High and words through Data Low. Card memory needs no voice, but its address
// goes through the same Register Select port, so every operation selects its register afresh.
uint16_t GusBase = 0;
VoiceNumber GusSelectedVoice = GusNoVoice;

void GusDelay() {
  // The port is fixed, so this works while GusBase is still 0, as in the first probe.
  for (uint8_t i = 0; i < 7; ++i) (void)InByte(GusDelayPort);
}

void GusSelectVoice(VoiceNumber voice) {
  // Holds only while the cache matches the card; GusReset, which writes the port directly, empties
  // it first.
  if (voice == GusSelectedVoice) return;
  GusSelectedVoice = voice;
  OutByte(GusPort(GusPortVoiceSelect), voice);
}

void GusWriteVoiceByte(VoiceNumber voice, uint8_t reg, uint8_t value) {
  GusSelectVoice(voice);
  OutByte(GusPort(GusPortRegisterSelect), reg);
  OutByte(GusPort(GusPortDataHigh), value);
}

void GusWriteVoiceWord(VoiceNumber voice, uint8_t reg, uint16_t value) {
  GusSelectVoice(voice);
  OutByte(GusPort(GusPortRegisterSelect), reg);
  OutWord(GusPort(GusPortDataLow), value);
}

void GusModifyControl(VoiceNumber voice, uint8_t reg, uint8_t andMask, uint8_t orBits) {
  GusSelectVoice(voice);
  OutByte(GusPort(GusPortRegisterSelect), static_cast<uint8_t>(reg + GusRegRead));
  const uint8_t old = InByte(GusPort(GusPortDataHigh));
  OutByte(GusPort(GusPortRegisterSelect), reg);
  // Starting a looping voice: 0x0B & 0xFC | 0x00 gives 0x08, so the loop bit survives.
  OutByte(GusPort(GusPortDataHigh), static_cast<uint8_t>((old & andMask) | orBits));
}

namespace {

// Moves to the word's second byte by rewriting register 0x43 alone: the
// byte stays in the same 64 KiB block.
void SetDramAddressLowPlusOne(CardAddress address) {
  OutByte(GusPort(GusPortRegisterSelect), GusRegDramAddressLow);
  // From 0x3FFFE this writes 0xFFFF; from 0xFFFF it would wrap to 0, with register 0x44 unchanged.
  OutWord(GusPort(GusPortDataLow), static_cast<uint16_t>((address & 0xFFFF) + 1));
}

}  // namespace

uint8_t GusPeek(CardAddress address) {
  GusSetDramAddress(address);
  return InByte(GusPort(GusPortDramData));
}

void GusPoke16(CardAddress address, uint16_t value) {
  GusSetDramAddress(address);
  OutByte(GusPort(GusPortDramData), static_cast<uint8_t>(value & 0xFF));
  SetDramAddressLowPlusOne(address);
  OutByte(GusPort(GusPortDramData), static_cast<uint8_t>(value >> 8));
}

uint16_t GusPeek16(CardAddress address) {
  GusSetDramAddress(address);
  const uint8_t low = InByte(GusPort(GusPortDramData));
  SetDramAddressLowPlusOne(address);
  const uint8_t high = InByte(GusPort(GusPortDramData));
  return static_cast<uint16_t>(high * 256 + low);
}
