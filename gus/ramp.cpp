// Volume ramps: the card moves a voice's volume by itself between two
// bounds at a set rate; these operations program and start or stop it.
#include "gus/gus.h"
#include "gus/ports.h"
#include "machine/machine.h"

namespace {

// A mode change keeps the stop bits, roll-over, IRQ enable and IRQ pending.
const uint8_t KeepAllButModeBits = 0xA7;

}  // namespace

void GusModifyRampControl(VoiceNumber voice, uint8_t andMask, uint8_t orBits) {
  GusModifyControl(voice, GusRegVolumeControl, andMask, orBits);
}

void GusStopRamp(VoiceNumber voice) {
  GusModifyRampControl(voice, GusKeepAllButStopBits, GusStopBits);
}

void GusStartRamp(VoiceNumber voice) { GusModifyRampControl(voice, GusKeepAllButStopBits, 0x00); }

void GusSetRampMode(VoiceNumber voice, uint8_t mode) {
  GusModifyRampControl(voice, KeepAllButModeBits, mode);
}

void GusSetRampRate(VoiceNumber voice, uint8_t scale, uint8_t increment) {
  const uint8_t value = static_cast<uint8_t>(static_cast<uint8_t>(scale << 6) | increment);
  GusWriteVoiceByte(voice, GusRegVolumeRampRate, value);
}

void GusSetRampRange(VoiceNumber voice, Volume12 start, Volume12 end) {
  GusWriteVoiceByte(voice, GusRegVolumeRampStart, static_cast<uint8_t>((start >> 4) & 0xFF));
  GusWriteVoiceByte(voice, GusRegVolumeRampEnd, static_cast<uint8_t>((end >> 4) & 0xFF));
}
