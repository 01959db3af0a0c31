// The Gravis UltraSound driver: register and memory access to the card's GF1
// synthesizer, card discovery and reset, voice playback and volume ramps.
// Operations check nothing and report nothing; callers keep to voices 0..31,
// card addresses below 2^20, voice counts 0..32 and a card found.
//
// Port map (offsets from GusBase):
//   base+0x006  IRQ Status        8-bit read (discarded by the reset)
//   base+0x102  Voice Select      8-bit write, voice 0..31
//   base+0x103  Register Select   8-bit write, register number
//   base+0x104  Data Low          16-bit register data, one 16-bit access
//   base+0x105  Data High         8-bit register data
//   base+0x107  DRAM Data         the card-memory byte addressed by 0x43/0x44
//   0x300 (fixed)                 read seven times as the settle delay
//
// Use: GusDetect() once; when GusPresent, the card is reset with 16 active
// voices. Put samples into card memory with GusPoke (8-bit signed) or
// GusPoke16 (16-bit, low byte first), set a stopped voice up (addresses,
// volume, pan, mode, frequency) and start it; GusReset(0) silences the card
// at the end. gus/README.md has the whole story.
//
// Addresses: card memory is addressed in bytes, and so are an 8-bit
// voice's addresses. A 16-bit voice (mode GusVoice16Bit) counts 16-bit
// samples inside one 256 KiB bank instead: its addresses for
// GusSetVoiceAddresses, and what GusVoicePosition returns for it, are
// (byte & 0xC0000) | ((byte & 0x3FFFF) >> 1), and the caller converts.
// Such a voice never leaves its bank. GusPoke16 and GusPeek16 take byte
// addresses.
//
// A voice number above 31 is harmless: the card decodes the Voice Select
// port's low five bits, so it acts on voice (number & 31); the driver keeps
// no per-voice state that such a number could index.
#pragma once

#include <stdint.h>

#include "env/counted_string.h"

typedef uint32_t CardAddress;  // byte address in card memory, below 2^20
typedef uint8_t VoiceNumber;   // 0..31; 255 is the cache's "none selected"
typedef uint16_t Volume12;     // 0..4095, 4095 the loudest

// GF1 register numbers (write numbers; a voice register reads at +0x80).
enum : uint8_t {
  GusRegVoiceControl = 0x00,
  GusRegFrequencyControl = 0x01,
  GusRegStartAddressHigh = 0x02,
  GusRegStartAddressLow = 0x03,
  GusRegEndAddressHigh = 0x04,
  GusRegEndAddressLow = 0x05,
  GusRegVolumeRampRate = 0x06,
  GusRegVolumeRampStart = 0x07,
  GusRegVolumeRampEnd = 0x08,
  GusRegCurrentVolume = 0x09,
  GusRegCurrentAddressHigh = 0x0A,
  GusRegCurrentAddressLow = 0x0B,
  GusRegPanPosition = 0x0C,
  GusRegVolumeControl = 0x0D,
  GusRegActiveVoices = 0x0E,
  GusRegIrqSource = 0x8F,
  GusRegDramDmaControl = 0x41,
  GusRegDramAddressLow = 0x43,
  GusRegDramAddressHigh = 0x44,
  GusRegTimerControl = 0x45,
  GusRegSamplingControl = 0x49,
  GusRegReset = 0x4C,
  GusRegRead = 0x80,  // added to a voice register's number to read it
};

// Port offsets from GusBase (the port map above).
enum : uint16_t {
  GusPortIrqStatus = 0x006,
  GusPortVoiceSelect = 0x102,
  GusPortRegisterSelect = 0x103,
  GusPortDataLow = 0x104,
  GusPortDataHigh = 0x105,
  GusPortDramData = 0x107,
};

// Mode bits for GusSetVoiceMode (Voice Control) and GusSetRampMode (Volume
// Control); bits 0 and 1 (stopped, stop) belong to start and stop.
enum : uint8_t {
  GusVoice16Bit = 0x04,          // 16-bit samples: addresses count words, see above
  GusVoiceLoop = 0x08,           // at a bound jump to the other one
  GusVoiceBidirectional = 0x10,  // with loop: turn round at the bounds
  GusVoiceIrq = 0x20,            // wave-table IRQ at a bound
  GusVoiceDecreasing = 0x40,     // play towards falling addresses
  GusRampRollOver = 0x04,        // the voice (not looping) plays on past its end
  GusRampLoop = 0x08,
  GusRampBidirectional = 0x10,
  GusRampIrq = 0x20,
  GusRampDecreasing = 0x40,  // the ramp moves towards the lower volume
};

// --- Driver state (module-level, lives for the whole run).
extern uint16_t GusBase;              // the card's base port; 0: none selected
extern VoiceNumber GusSelectedVoice;  // last voice written to Voice Select; 255: none
extern CountedText<20> GusEnvText;    // ULTRASND's first 20 characters, leading blanks then removed
extern bool GusPresent;               // a card was found
extern uint16_t GusMemoryKb;          // 256, 512, 768 or 1024 when found; else 0
extern uint8_t GusActiveVoices;       // the count last passed to GusReset
extern uint16_t GusRateDivisor;       // Hz per Frequency Control unit
extern const uint16_t GusDivisorTable[32];  // entry N-1 for N active voices

// --- Registers and memory.
// The card's port at offset from GusBase.
inline uint16_t GusPort(uint16_t offset) { return static_cast<uint16_t>(GusBase + offset); }
void GusDelay();
void GusSelectVoice(VoiceNumber voice);
void GusWriteVoiceByte(VoiceNumber voice, uint8_t reg, uint8_t value);
void GusWriteVoiceWord(VoiceNumber voice, uint8_t reg, uint16_t value);
// GusPoke(address, value): inline in gus/dram_access.h, for the uploads
// that make one per byte.
uint8_t GusPeek(CardAddress address);
// A word never starts at an address whose low 16 bits are 0xFFFF.
void GusPoke16(CardAddress address, uint16_t value);
uint16_t GusPeek16(CardAddress address);

// --- Discovery and reset.
void GusDetect();
// True when a card answers at the port; GusBase is then that port, else it
// keeps what it held.
bool GusProbe(uint16_t port);
uint16_t GusMemorySize();
void GusReset(uint8_t count);

// --- Voice playback.
void GusSetPan(VoiceNumber voice, uint8_t pan);
void GusSetVolume(VoiceNumber voice, Volume12 volume);
void GusSetFrequency(VoiceNumber voice, uint16_t frequency);
void GusStopVoice(VoiceNumber voice);
void GusStartVoice(VoiceNumber voice);
void GusSetVoiceMode(VoiceNumber voice, uint8_t mode);
void GusSetVoiceAddresses(VoiceNumber voice, CardAddress current, CardAddress loopStart,
                          CardAddress loopEnd);
CardAddress GusVoicePosition(VoiceNumber voice);
void GusModifyVoiceControl(VoiceNumber voice, uint8_t andMask, uint8_t orBits);
void GusWriteAddress(uint8_t highRegister, CardAddress address);

// --- Volume ramps.
void GusStopRamp(VoiceNumber voice);
void GusStartRamp(VoiceNumber voice);
void GusSetRampMode(VoiceNumber voice, uint8_t mode);
void GusSetRampRate(VoiceNumber voice, uint8_t scale, uint8_t increment);
void GusSetRampRange(VoiceNumber voice, Volume12 start, Volume12 end);
void GusModifyRampControl(VoiceNumber voice, uint8_t andMask, uint8_t orBits);
