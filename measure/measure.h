// CARDMEAS: a program over the card driver that plays a fixed sequence of
// calibrated signals for a recording of the card's line out, announcing
// each part on the screen and writing what it played, and when, to
// CARDMEAS.TXT. tools/cardmeas-read.py reads the two back. The modules
// below share this header.
#pragma once

#include <stdint.h>

#include "gus/gus.h"

// --- Signals in card memory (signals.cpp), all 16-bit samples in bank 0;
// each address is the byte address, halved for the voice. Every looped
// table has a guard sample after it equal to its first.
// One period of a sine in SinePeriod samples, at half of full scale.
const CardAddress SineAddress = 0x00000;
const uint16_t SinePeriod = 32;
const int16_t SinePeak = 16384;
// The same sine at 0.35 of full scale, for the voices that are summed.
const CardAddress SumSineAddress = 0x00100;
const int16_t SumSinePeak = 11469;
// The same sine at full scale, for the quietest volumes.
const CardAddress FullSineAddress = 0x00400;
const int16_t FullSinePeak = 32767;
// A constant at half of full scale, looped: a held level.
const CardAddress LevelAddress = 0x00200;
// Two samples, -SinePeak then +SinePeak, looped: played very slowly the
// card's interpolation draws the line between them.
const CardAddress SlowAddress = 0x00300;
// The sweep's tables: tone k holds SweepPeriods[k] periods of a sine in
// SweepSamples[k] samples, played one sample a frame at 14 voices.
const uint8_t SweepTones = 10;
extern const uint8_t SweepPeriods[SweepTones];
extern const uint16_t SweepSamples[SweepTones];
CardAddress SweepAddress(uint8_t tone);

void MakeSignals();

// A 16-bit voice counts samples: the byte address halved in its bank.
inline CardAddress VoiceAddress(CardAddress byteAddress) {
  return (byteAddress & 0xC0000) | ((byteAddress & 0x3FFFF) >> 1);
}

// --- Time in BIOS ticks (about 54.9 ms) since the sequence's start
// (clock.cpp).
void StartSequenceClock();
uint16_t SequenceTick();
void WaitForTick(uint16_t tick);

// --- Results: one line at a time, shown on the screen and kept for the
// file (results.cpp). A line is a record name and then key=value fields.
void ResultBegin(const char* record);
void ResultField(const char* key, uint32_t value);
void ResultHexField(const char* key, uint32_t value);
void ResultTextField(const char* key, const char* text);
void ResultEnd();
// Writes every line so far to CARDMEAS.TXT; false when DOS fails it.
bool ResultsSave();

// --- The sequence (sequence.cpp): the marker, then each part in turn,
// ending with the reset that silences the card. A Ctrl-Break between two
// parts silences the card, saves the results so far and ends the program
// as the console ends it.
void RunSequence();
