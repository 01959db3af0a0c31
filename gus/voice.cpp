// Voice playback control: addresses, frequency, volume, pan, mode bits,
// start, stop and the play position of one synthesizer voice.
#include "gus/gus.h"
#include "gus/ports.h"
#include "machine/machine.h"

namespace {

// A mode change keeps the stop bits and IRQ pending.
const uint8_t KeepStopAndIrqPending = 0x83;

}  // namespace

void GusSetPan(VoiceNumber voice, uint8_t pan) { GusWriteVoiceByte(voice, GusRegPanPosition, pan); }

void GusSetVolume(VoiceNumber voice, Volume12 volume) {
  // The 12-bit volume sits in the top bits of the 16-bit register, low four bits zero: 4095 is
  // written as 0xFFF0.
  GusWriteVoiceWord(voice, GusRegCurrentVolume, static_cast<uint16_t>(volume << 4));
}

void GusSetFrequency(VoiceNumber voice, uint16_t frequency) {
  // Rounds down to whole register units: with 16 voices the divisor is 37, so 22050 gives 595, or
  // 22015 Hz. GusReset changes the divisor, so set frequencies after it.
  const uint16_t value = static_cast<uint16_t>(frequency / GusRateDivisor);
  GusWriteVoiceWord(voice, GusRegFrequencyControl, value);
}

void GusModifyVoiceControl(VoiceNumber voice, uint8_t andMask, uint8_t orBits) {
  GusModifyControl(voice, GusRegVoiceControl, andMask, orBits);
}

void GusStopVoice(VoiceNumber voice) {
  GusModifyVoiceControl(voice, GusKeepAllButStopBits, GusStopBits);
}

void GusStartVoice(VoiceNumber voice) { GusModifyVoiceControl(voice, GusKeepAllButStopBits, 0x00); }

void GusSetVoiceMode(VoiceNumber voice, uint8_t mode) {
  // Mode bits absent from mode are cleared, so pass the full set: GusVoiceLoop alone drops
  // GusVoice16Bit.
  GusModifyVoiceControl(voice, KeepStopAndIrqPending, mode);
}

// Acts on the voice already selected. Address bits 7 and up go to highRegister, bits 0-6 to the
// top of the next register: 0x12345 is written as 0x0246 and 0x8A00.
void GusWriteAddress(uint8_t highRegister, CardAddress address) {
  const uint16_t high = static_cast<uint16_t>(address >> 7);
  const uint16_t low = static_cast<uint16_t>((address & 0x7F) << 9);
  OutByte(GusPort(GusPortRegisterSelect), highRegister);
  OutWord(GusPort(GusPortDataLow), high);
  OutByte(GusPort(GusPortRegisterSelect), static_cast<uint8_t>(highRegister + 1));
  OutWord(GusPort(GusPortDataLow), low);
}

void GusSetVoiceAddresses(VoiceNumber voice, CardAddress current, CardAddress loopStart,
                          CardAddress loopEnd) {
  GusSelectVoice(voice);
  GusWriteAddress(GusRegCurrentAddressHigh, current);
  GusWriteAddress(GusRegStartAddressHigh, loopStart);
  GusWriteAddress(GusRegEndAddressHigh, loopEnd);
}

CardAddress GusVoicePosition(VoiceNumber voice) {
  GusSelectVoice(voice);
  OutByte(GusPort(GusPortRegisterSelect), GusRegCurrentAddressHigh + GusRegRead);
  const uint16_t high = InWord(GusPort(GusPortDataLow));
  OutByte(GusPort(GusPortRegisterSelect), GusRegCurrentAddressLow + GusRegRead);
  const uint16_t low = InWord(GusPort(GusPortDataLow));
  // Undoes GusWriteAddress's split: 13 high bits and 7 low bits make 20, and the shift by 9 drops
  // the fraction of a sample.
  return (static_cast<CardAddress>(high & 0x1FFF) << 7) | (static_cast<CardAddress>(low) >> 9);
}
