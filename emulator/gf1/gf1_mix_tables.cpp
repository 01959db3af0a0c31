// Builds the volume and pan tables once.
#include "emulator/gf1/gf1_mix_tables.h"

#include <cmath>

double Gf1MixTables::PanAttenuation(int p) {
  return 128.0 * std::log2((kPanPositions - 1) / static_cast<double>(p));
}

namespace {

// The gain of a side at p from its far end.
float PanGain(int p) {
  if (p == 0) return 0.0F;
  return static_cast<float>(
      std::exp2(-Gf1MixTables::PanAttenuation(p) / Gf1MixTables::kPanUnitsPerOctave));
}

}  // namespace

Gf1MixTables::Gf1MixTables() {
  volume[0] = 0.0F;
  for (int i = 1; i < kVolumeSteps; ++i) {
    volume[static_cast<size_t>(i)] =
        static_cast<float>(std::pow(kStepFactor, static_cast<double>(i - (kVolumeSteps - 1))));
  }
  for (int pan = 0; pan < kPanPositions; ++pan) {
    pan_left[static_cast<size_t>(pan)] = PanGain(kPanPositions - 1 - pan);
    pan_right[static_cast<size_t>(pan)] = PanGain(pan);
  }
}

const Gf1MixTables& Gf1MixTables::Get() {
  // Filled on the first call; concurrent first callers wait for it.
  static const Gf1MixTables tables;
  return tables;
}
