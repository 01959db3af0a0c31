// The media the show carries: the picture in the RIX3 layout and the speech
// recording in four blocks. Each platform embeds the files from assets/ and
// says where they lie; the show reads them only through FarByte.
#pragma once

#include <stdint.h>

#include "machine/machine.h"

const uint16_t PictureSize = 28752;
const uint16_t SpeechChunkSize = 64000;                                   // blocks 1 to 3
const uint16_t SpeechLastChunkSize = 40216;                               // block 4
const uint32_t SpeechSize = 3UL * SpeechChunkSize + SpeechLastChunkSize;  // 232,216

FarBytes PictureData();
FarBytes SpeechChunk1();
FarBytes SpeechChunk2();
FarBytes SpeechChunk3();
FarBytes SpeechChunk4();
