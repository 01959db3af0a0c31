// The gains the chip's output stage applies: the logarithmic volume scale
// and the pan law.
#pragma once

#include <array>
#include <cstdint>

struct Gf1MixTables {
  static constexpr int kVolumeSteps = 4096;
  static constexpr int kPanPositions = 16;
  static constexpr double kStepFactor = 1.002709201;  // one index step, about 0.0235 dB

  // The chip's pan law for its GF1 mode: each side is attenuated by
  // PanAttenuation(p) units of the log volume scale (256 units to the
  // octave), p counted from that side's far end; p = 0 silences the side.
  // In gain that is 2^(-128 log2(15 / p) / 256) = sqrt(p / 15), a square-root
  // law whose two sides' powers sum to one: at 7 the left is 2.73 dB down,
  // the right 3.31 dB. Rounded, the units for p = 1..15 are 500, 372, 297,
  // 244, 203, 169, 141, 116, 94, 75, 57, 41, 26, 13, 0:
  //   python3 -c "import math; print([round(128 * math.log2(15 / p)) for p in range(1, 16)])"
  // The model applies them unrounded.
  static double PanAttenuation(int p);
  static constexpr double kPanUnitsPerOctave = 256.0;

  // volume[i]: 4095 is full scale, each step down divides by kStepFactor,
  // 0 is silence.
  std::array<float, kVolumeSteps> volume;
  // Each side's gain at pan position 0 (hard left) to 15 (hard right): the
  // left side's far end is 15, the right side's 0.
  std::array<float, kPanPositions> pan_left;
  std::array<float, kPanPositions> pan_right;

  static const Gf1MixTables& Get();

 private:
  Gf1MixTables();
};
