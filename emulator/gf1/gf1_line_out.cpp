// The line-out stage's filter, per channel, rounded and clipped to 16 bits.
#include "emulator/gf1/gf1_line_out.h"

#include <algorithm>
#include <cmath>

// Filters each block into out_ and passes it on; the per-channel history carries across calls, so
// block boundaries leave no trace.
void Gf1LineOut::Write(const int16_t* interleavedStereo, size_t frames) {
  constexpr double kGain = (1.0 - kPole) / (1.0 + kZero);
  out_.resize(frames * 2);
  for (size_t i = 0; i < frames * 2; ++i) {
    const size_t side = i & 1;
    const double in = interleavedStereo[i];
    // After silence, a steady 10000 gives 6244, then 9487, closing on 10000.
    const double out = kGain * (in + kZero * last_in_[side]) + kPole * last_out_[side];
    last_in_[side] = in;
    // Kept before clipping and rounding, so neither feeds back into later samples.
    last_out_[side] = out;
    out_[i] = static_cast<int16_t>(std::lrint(std::clamp(out, -32768.0, 32767.0)));
  }
  next_->Write(out_.data(), frames);
}
