// The reference loop, branch-free between loop wraps so the compiler can
// vectorise it (built at -O3; the AVX2 copy uses gathers).
#include "reference_loop.h"

namespace {

// One voice over frames frames: runs up to the loop end without a test per
// frame, then wraps.
inline __attribute__((always_inline)) void RenderVoice(const uint8_t* memory, ReferenceVoice& v,
                                                       float* left, float* right, int frames) {
  int i = 0;
  while (i < frames) {
    // Frames before the step that reaches the end.
    const uint32_t room = v.end - 1 - v.position;
    // A zero step never reaches the end and would divide by zero. Otherwise room over step counts
    // the steps that stay below end: with 1000 left and a step of 300, three frames run here and
    // the fourth wraps. The position must be below end on entry, or room underflows.
    int run = v.step == 0 ? frames - i : static_cast<int>(room / v.step);
    if (run > frames - i) run = frames - i;
    const uint32_t p0 = v.position;
    for (int k = 0; k < run; ++k) {
      // Computed from k, not carried over from the previous frame, so the iterations stay
      // independent and can be vectorised.
      const uint32_t p = p0 + static_cast<uint32_t>(k) * v.step;
      const uint32_t a = p >> 9;
      const int32_t f = static_cast<int32_t>(p & 511);
      const int32_t s0 = static_cast<int8_t>(memory[a]);
      const int32_t s1 = static_cast<int8_t>(memory[a + 1]);
      // The blend stays in integers, 512 times too large: samples 10 and 20 at fraction 128 give
      // 6400, which is 12.5 * 512. The voice's factors must take that out.
      const float x = static_cast<float>(s0 * 512 + (s1 - s0) * f) * v.gain;
      left[i + k] += x * v.to_left;
      right[i + k] += x * v.to_right;
    }
    v.position = p0 + static_cast<uint32_t>(run) * v.step;
    i += run;
    if (i == frames) break;
    // The frame whose step wraps.
    const uint32_t a = v.position >> 9;
    const int32_t f = static_cast<int32_t>(v.position & 511);
    const int32_t s0 = static_cast<int8_t>(memory[a]);
    const int32_t s1 = static_cast<int8_t>(memory[a + 1]);
    const float x = static_cast<float>(s0 * 512 + (s1 - s0) * f) * v.gain;
    left[i] += x * v.to_left;
    right[i] += x * v.to_right;
    const uint32_t moved = v.position + v.step;
    const uint32_t length = v.end - v.start;
    // The overshoot carries into the loop, keeping the pitch exact; the remainder covers a step
    // longer than the loop. Start must be below end.
    v.position = moved >= v.end ? v.start + (moved - v.end) % length : moved;
    ++i;
  }
}

}  // namespace

void ReferenceRender(const std::vector<uint8_t>& memory, std::vector<ReferenceVoice>& voices,
                     float* left, float* right, int frames) {
  for (ReferenceVoice& v : voices) RenderVoice(memory.data(), v, left, right, frames);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
// Forced inlining compiles RenderVoice again here, under the AVX2 target.
__attribute__((target("avx2"))) static void RenderAvx2(const std::vector<uint8_t>& memory,
                                                       std::vector<ReferenceVoice>& voices,
                                                       float* left, float* right, int frames) {
  for (ReferenceVoice& v : voices) RenderVoice(memory.data(), v, left, right, frames);
}

bool ReferenceRenderAvx2(const std::vector<uint8_t>& memory, std::vector<ReferenceVoice>& voices,
                         float* left, float* right, int frames) {
  // Tested before any AVX2 code runs; on false, buffers and voices are untouched.
  if (!__builtin_cpu_supports("avx2")) return false;
  RenderAvx2(memory, voices, left, right, frames);
  return true;
}
#else
bool ReferenceRenderAvx2(const std::vector<uint8_t>&, std::vector<ReferenceVoice>&, float*, float*,
                         int) {
  return false;
}
#endif
