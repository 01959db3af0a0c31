// The driver's internal port and register helpers (the port offsets are in
// gus/gus.h).
#pragma once

#include <stdint.h>

#include "gus/gus.h"

// Read seven times by GusDelay; not relative to the base.
const uint16_t GusDelayPort = 0x300;

// The cache's mark for "no voice known to be selected".
const VoiceNumber GusNoVoice = 255;

// Control-byte masks shared by Voice Control and Volume Control: the two
// stop bits and what start and stop keep.
const uint8_t GusStopBits = 0x03;
const uint8_t GusKeepAllButStopBits = 0xFC;

// Read-modify-write of an 8-bit voice control register: reads it under
// reg + 0x80, writes (old AND andMask) OR orBits back under reg, once.
void GusModifyControl(VoiceNumber voice, uint8_t reg, uint8_t andMask, uint8_t orBits);
