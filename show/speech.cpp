// The speech: copied byte by byte into card memory as signed samples, then
// played once on voice 0. It is recorded at 22,000 samples a second, the
// rate asked for; at 16 voices that is Frequency Control 594 (22,000 / 37),
// 297/512 of a sample in each of the card's 38,587 frames a second (bit 0 is
// not used): 22,383.5 samples a second, so its 232,216 bytes take 10.37 s.
#include "gus/dram_access.h"
#include "gus/gus.h"
#include "machine/machine.h"
#include "machine/media.h"
#include "show/show.h"

namespace {

const VoiceNumber SpeechVoice = 0;
const Volume12 FullVolume = 4095;
const uint8_t ForwardOnce8Bit = 0;
const uint16_t SpeechRateHz = 22000;

// Unsigned samples (128 = silence) become the card's signed form.
const uint8_t SignFlip = 0x80;

CardAddress Upload(FarBytes block, uint16_t size, CardAddress address) {
  for (uint16_t i = 0; i < size; ++i) {
    GusPoke(address++, static_cast<uint8_t>(FarByte(block, i) ^ SignFlip));
  }
  return address;
}

}  // namespace

void PlaySpeech() {
  CardAddress address = 0;
  address = Upload(SpeechChunk1(), SpeechChunkSize, address);
  address = Upload(SpeechChunk2(), SpeechChunkSize, address);
  address = Upload(SpeechChunk3(), SpeechChunkSize, address);
  address = Upload(SpeechChunk4(), SpeechLastChunkSize, address);

  GusSetVoiceAddresses(SpeechVoice, 0, 0, SpeechSize);
  GusSetVolume(SpeechVoice, FullVolume);
  GusSetVoiceMode(SpeechVoice, ForwardOnce8Bit);
  GusSetFrequency(SpeechVoice, SpeechRateHz);
  GusStartVoice(SpeechVoice);
}
