// The output stage's rate converter: the chip's frame rate to the host's
// 44,100 Hz, stereo, through libsoxr (gf1_resampler.cpp); the WebAssembly
// build, which has no libsoxr, converts with SincResampler
// (gf1_resampler_sinc.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include "emulator/gf1/sinc_resampler.h"
#else
struct soxr;
#endif

class Gf1Resampler {
 public:
  static constexpr double kOutputRateHz = 44100.0;

  // Throws std::runtime_error if libsoxr refuses the rates (or, without
  // libsoxr, for a rate that is not a whole number of Hz).
  explicit Gf1Resampler(double inputRateHz);
  ~Gf1Resampler();
  Gf1Resampler(const Gf1Resampler&) = delete;
  Gf1Resampler& operator=(const Gf1Resampler&) = delete;

  // Converts frames interleaved stereo frames (full scale +-1.0); the output
  // so far replaces out's contents (it may be shorter while the filter
  // fills).
  void Process(const float* interleaved, size_t frames, std::vector<int16_t>& out);
  // The filter's tail: what the input so far still owes. The converter then
  // starts afresh.
  void Drain(std::vector<int16_t>& out);

 private:
  // Full scale +-1.0 to 16 bits, clipped, rounded to nearest (even on ties),
  // without dither, so runs repeat exactly; both builds round alike.
  static int16_t ToInt16(float sample) {
    return static_cast<int16_t>(std::lrint(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
  }

#if defined(__EMSCRIPTEN__)
  std::unique_ptr<SincResampler> sinc_;
  std::vector<float> sinc_out_;
#else
  // Converts frames of the two channels in[0] and in[1] (in nullptr: the
  // tail) into converted_; the frames given.
  size_t ConvertSplit(const float* const* in, size_t frames);
  void Reserve(size_t frames);
  // converted_'s first frames interleaved, rounded and clipped to 16 bits,
  // as out's contents.
  void Combine(size_t frames, std::vector<int16_t>& out) const;

  soxr* soxr_ = nullptr;
  std::vector<float> input_[2];      // the input, a channel each
  std::vector<float> converted_[2];  // the output before rounding, a channel each
  double input_rate_hz_;
#endif
};
