// Builds the volume and pan tables once.
#include "emulator/gf1/gf1_mix_tables.h"

#include <cmath>
#include <numbers>

Gf1MixTables::Gf1MixTables() {
  // The power formula would leave a faint gain here; RenderHeld skips a voice only at exactly
  // zero.
  volume[0] = 0.0F;
  for (int i = 1; i < kVolumeSteps; ++i) {
    volume[static_cast<size_t>(i)] =
        static_cast<float>(std::pow(kStepFactor, static_cast<double>(i - (kVolumeSteps - 1))));
  }
  for (int p = 0; p < kPanPositions; ++p) {
    // Position 7 gives 42 degrees, left 0.743 and right 0.669; no position is the exact centre.
    const double angle = static_cast<double>(p) / (kPanPositions - 1) * std::numbers::pi / 2.0;
    pan_left[static_cast<size_t>(p)] = static_cast<float>(std::cos(angle));
    pan_right[static_cast<size_t>(p)] = static_cast<float>(std::sin(angle));
  }
}

const Gf1MixTables& Gf1MixTables::Get() {
  // Filled on the first call; concurrent first callers wait for it.
  static const Gf1MixTables tables;
  return tables;
}
