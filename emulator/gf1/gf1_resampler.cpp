// libsoxr at its defaults (float in and out, high quality), each channel in
// a buffer of its own: libsoxr gives the same numbers for interleaved
// frames, at up to a third more cost. The float output is rounded and
// clipped to 16 bits here, without dither, so runs repeat exactly.
#include "emulator/gf1/gf1_resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Left and right frames interleaved and rounded, four frames at a time where
// the CPU can; the vector path gives ToInt16's values for every number (not
// NaN, which the mix never holds).
void Gf1Resampler::Combine(size_t frames, std::vector<int16_t>& out) const {
  out.resize(frames * 2);
  const float* left = converted_[0].data();
  const float* right = converted_[1].data();
  int16_t* to = out.data();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0F);
  const __m128 low = _mm_set1_ps(-32768.0F);
  const __m128 high = _mm_set1_ps(32767.0F);
  const auto scaled = [&](__m128 v) {
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), low), high));
  };
  for (; i + 4 <= frames; i += 4) {
    const __m128 l = _mm_loadu_ps(left + i);
    const __m128 r = _mm_loadu_ps(right + i);
    const __m128i first = scaled(_mm_unpacklo_ps(l, r));
    const __m128i second = scaled(_mm_unpackhi_ps(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_packs_epi32(first, second));
  }
#endif
  for (; i < frames; ++i) {
    to[2 * i] = ToInt16(left[i]);
    to[2 * i + 1] = ToInt16(right[i]);
  }
}

Gf1Resampler::Gf1Resampler(double inputRateHz) : input_rate_hz_(inputRateHz) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  soxr_ = soxr_create(inputRateHz, kOutputRateHz, 2, &error, &io, nullptr, nullptr);
  if (error != nullptr) {
    throw std::runtime_error(std::string("libsoxr: ") + error);
  }
}

Gf1Resampler::~Gf1Resampler() { soxr_delete(soxr_); }

// Room for frames in each channel's output.
void Gf1Resampler::Reserve(size_t frames) {
  for (std::vector<float>& converted : converted_) {
    if (converted.size() < frames) converted.resize(frames);
  }
}

// The output may outgrow the room first made for it: it is grown as needed.
size_t Gf1Resampler::ConvertSplit(const float* const* in, size_t frames) {
  const double ratio = kOutputRateHz / input_rate_hz_;
  Reserve(static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 64);
  size_t produced = 0;
  size_t consumed = 0;
  for (;;) {
    if (converted_[0].size() - produced < 64) Reserve(converted_[0].size() * 2);
    const float* from[2] = {};
    if (in != nullptr) {
      if (consumed == frames) break;
      from[0] = in[0] + consumed;
      from[1] = in[1] + consumed;
    }
    float* to[2] = {converted_[0].data() + produced, converted_[1].data() + produced};
    size_t in_done = 0;
    size_t out_done = 0;
    soxr_process(soxr_, in != nullptr ? from : nullptr, frames - consumed,
                 in != nullptr ? &in_done : nullptr, to, converted_[0].size() - produced,
                 &out_done);
    consumed += in_done;
    produced += out_done;
    if (in_done == 0 && out_done == 0) break;
  }
  return produced;
}

// libsoxr takes each channel from a buffer of its own.
void Gf1Resampler::Process(const float* interleaved, size_t frames, std::vector<int16_t>& out) {
  for (std::vector<float>& input : input_) {
    if (input.size() < frames) input.resize(frames);
  }
  float* left = input_[0].data();
  float* right = input_[1].data();
  for (size_t i = 0; i < frames; ++i) {
    left[i] = interleaved[2 * i];
    right[i] = interleaved[2 * i + 1];
  }
  const float* const in[2] = {left, right};
  Combine(ConvertSplit(in, frames), out);
}

void Gf1Resampler::Drain(std::vector<int16_t>& out) {
  Combine(ConvertSplit(nullptr, 0), out);
  soxr_clear(soxr_);
}
