// GUSEXER: a second program over the card driver. It plays a fixed script
// of short sound segments that calls every voice and volume-ramp operation
// of the driver, and writes what it reads back from the card to the screen
// and to GUSEXER.TXT. The modules below share this header.
#pragma once

#include <stdint.h>

#include "gus/gus.h"

// --- Samples the program makes in card memory (samples.cpp).
// One period of a triangle wave, 8-bit, with a guard sample after it equal
// to its first so that interpolation across the loop end is smooth.
const CardAddress Cycle8Address = 0x00000;
const uint16_t CycleSamples = 64;
// A rising line of CycleSamples + 1 8-bit samples: played forth and back
// by a bidirectional loop over its first CycleSamples it becomes a
// triangle of twice that period.
const CardAddress Slope8Address = 0x01000;
// A one-shot stretch: the triangle repeated, its loudness rising from an
// eighth to full along it, then a silent guard sample.
const CardAddress Stretch8Address = 0x02000;
const uint16_t StretchSamples = 16384;
// The triangle in 16-bit samples (the 8-bit one times 256), one copy in
// each of banks 1, 2 and 3, at this byte offset inside the bank.
const CardAddress Cycle16BankOffset = 0x02000;
const CardAddress BankBytes = 0x40000;

void MakeSamples();

// A 16-bit voice counts 16-bit samples inside a 256 KiB bank: the bank
// stays in bits 19..18 and the byte offset inside it is halved.
inline CardAddress WordSampleAddress(CardAddress byteAddress) {
  return (byteAddress & 0xC0000) | ((byteAddress & 0x3FFFF) >> 1);
}

// --- Time in BIOS ticks (about 54.9 ms) since the script's start
// (pacing.cpp). Both the DOS PC and the emulated PC count them against the
// same clock that plays the sound.
void StartScriptClock();
uint16_t ScriptTick();
void WaitForTick(uint16_t tick);

// --- Results: one line at a time, shown on the screen and kept for the
// file (results.cpp). A line is a record name and then key=value fields.
void ResultBegin(const char* record);
void ResultField(const char* key, uint32_t value);
void ResultHexField(const char* key, uint32_t value);
void ResultTextField(const char* key, const char* text);
void ResultEnd();
// Writes every line so far to GUSEXER.TXT; false when DOS fails it.
bool ResultsSave();

// --- The script (script.cpp): the card memory round trips, then every
// segment in turn, ending with the reset that silences the card.
void CheckMemoryRoundTrips();
void RunScript();
