// Puts the program's module state back to how a fresh process starts, so
// each test runs the driver as if the program had just been loaded.
#pragma once

#include "gus/gus.h"

inline void ResetProgramState() {
  GusBase = 0;
  GusSelectedVoice = 255;
  GusEnvText = {};
  GusPresent = false;
  GusMemoryKb = 0;
  GusActiveVoices = 0;
  GusRateDivisor = 37;
}
