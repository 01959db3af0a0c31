// The gains the chip's output stage applies: the logarithmic volume scale
// and the pan law.
#pragma once

#include <array>
#include <cstdint>

struct Gf1MixTables {
  static constexpr int kVolumeSteps = 4096;
  static constexpr int kPanPositions = 16;
  static constexpr double kStepFactor = 1.002709201;  // one index step, about 0.0235 dB

  // volume[i]: 4095 is full scale, each step down divides by kStepFactor,
  // 0 is silence.
  std::array<float, kVolumeSteps> volume;
  // Constant-power pan: position p puts the voice at angle p/15 * 90 degrees,
  // left = cos, right = sin, so a voice keeps its loudness as it moves across
  // (a linear law dips about 3 dB in the middle). 0 is hard left, 15 hard right.
  std::array<float, kPanPositions> pan_left;
  std::array<float, kPanPositions> pan_right;

  static const Gf1MixTables& Get();

 private:
  Gf1MixTables();
};
