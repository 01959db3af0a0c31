// A standalone loop of the synthesis maths (linear interpolation of 8-bit
// samples, gain, pan, a forward loop), without the card model around it:
// the figure the model's synthesis is held against.
#pragma once

#include <cstdint>
#include <vector>

struct ReferenceVoice {
  uint32_t position;  // address << 9 | fraction
  uint32_t step;      // per frame, in 1/512 samples
  uint32_t start;     // loop bounds, same layout as position
  uint32_t end;
  float gain;
  float to_left;
  float to_right;
};

// Adds frames frames of every voice to left/right (which hold frames
// floats each), reading samples from memory (bytes.size() >= every address
// reached + 1), and moves the voices on.
void ReferenceRender(const std::vector<uint8_t>& memory, std::vector<ReferenceVoice>& voices,
                     float* left, float* right, int frames);
// The same loop compiled for AVX2; false if this CPU or build has none.
bool ReferenceRenderAvx2(const std::vector<uint8_t>& memory, std::vector<ReferenceVoice>& voices,
                         float* left, float* right, int frames);
