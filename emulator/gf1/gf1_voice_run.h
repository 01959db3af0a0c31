// The inner loop of a voice: a run of frames in which the voice's position
// moves by a fixed step without meeting a bound, interpolated, scaled and
// added to the mix. One baseline loop (SSE2 on x86-64, plain C++ elsewhere)
// and, on x86 CPUs that have it, an AVX2 loop picked when the program starts.
#pragma once

#include <cstdint>

namespace gf1 {

struct VoiceRun {
  // The bytes of the run's lowest sample; [samples, samples + the bytes the
  // run's samples span + kVoiceRunOverread) must be readable.
  const uint8_t* samples;
  // The first frame's position relative to the lowest sample (sample << 9 |
  // fraction), and the step per frame (negative: the voice moves down).
  // Every frame's position is at least 0.
  uint32_t position;
  int32_t step;
  int frames;
  bool sixteen_bit;
  // Each frame adds (interpolated sample * gain) * to_left to left[k] and
  // likewise to the right; gains, if not null, holds one gain per frame.
  float gain;
  const float* gains;
  float to_left;
  float to_right;
  float* left;
  float* right;
};

// How far past the run's last sample a loop may read.
inline constexpr uint32_t kVoiceRunOverread = 16;

enum class SynthesisPath : uint8_t { kBaseline, kAvx2 };

// Runs through the selected loop.
void RenderVoiceRun(const VoiceRun& run);

// The best path this CPU has is selected at start-up; tests and benchmarks
// may pick another that is available.
bool SynthesisPathAvailable(SynthesisPath path);
void SelectSynthesisPath(SynthesisPath path);
SynthesisPath SelectedSynthesisPath();

}  // namespace gf1
