// libsoxr at its defaults (float in and out, high quality), a converter for
// each channel: the same numbers as one stereo converter, which copes with
// interleaved frames at a third more cost. The float output is rounded and
// clipped to 16 bits here, without dither, so runs repeat exactly.
#include "platform/host/gf1/gf1_resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int16_t ToInt16(float sample) {
  return static_cast<int16_t>(std::lrint(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
}

// Left and right frames interleaved, clamped and rounded to nearest (even on
// ties), four frames at a time where the CPU can; the vector path gives the
// scalar one's values for every number (not NaN, which the mix never holds).
void InterleaveToInt16(const float* left, const float* right, size_t frames, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0F);
  const __m128 low = _mm_set1_ps(-32768.0F);
  const __m128 high = _mm_set1_ps(32767.0F);
  const auto scaled = [&](__m128 v) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), low), high)); };
  for (; i + 4 <= frames; i += 4) {
    const __m128 l = _mm_loadu_ps(left + i);
    const __m128 r = _mm_loadu_ps(right + i);
    const __m128i first = scaled(_mm_unpacklo_ps(l, r));
    const __m128i second = scaled(_mm_unpackhi_ps(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(first, second));
  }
#endif
  for (; i < frames; ++i) {
    out[2 * i] = ToInt16(left[i]);
    out[2 * i + 1] = ToInt16(right[i]);
  }
}

}  // namespace

Gf1Resampler::Gf1Resampler(double inputRateHz) : input_rate_hz_(inputRateHz) {
  for (soxr*& converter : soxr_) {
    soxr_error_t error = nullptr;
    converter = soxr_create(inputRateHz, kOutputRateHz, 1, &error, nullptr, nullptr, nullptr);
    if (error != nullptr) {
      for (soxr* made : soxr_) {
        if (made != nullptr) soxr_delete(made);
      }
      throw std::runtime_error(std::string("libsoxr: ") + error);
    }
  }
}

Gf1Resampler::~Gf1Resampler() {
  for (soxr* converter : soxr_) soxr_delete(converter);
}

size_t Gf1Resampler::ProcessChannel(int channel, const float* interleaved, size_t frames) {
  soxr* converter = soxr_[channel];
  std::vector<float>& out = converted_[channel];
  std::vector<float>& input = input_[channel];
  if (input.size() < frames) input.resize(frames);
  for (size_t i = 0; i < frames; ++i) input[i] = interleaved[2 * i + channel];
  const double ratio = kOutputRateHz / input_rate_hz_;
  const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 64;
  if (out.size() < room) out.resize(room);
  size_t produced = 0;
  size_t consumed = 0;
  while (consumed < frames) {
    if (out.size() - produced < 64) out.resize(out.size() * 2);
    size_t in_done = 0;
    size_t out_done = 0;
    soxr_process(converter, input.data() + consumed, frames - consumed, &in_done, out.data() + produced,
                 out.size() - produced, &out_done);
    consumed += in_done;
    produced += out_done;
    if (in_done == 0 && out_done == 0) break;
  }
  return produced;
}

// The tail, in pieces as large as the room left in the buffer.
size_t Gf1Resampler::DrainChannel(int channel) {
  std::vector<float>& out = converted_[channel];
  if (out.size() < 4096) out.resize(4096);
  size_t produced = 0;
  for (;;) {
    if (out.size() - produced < 1024) out.resize(out.size() * 2);
    size_t out_done = 0;
    soxr_process(soxr_[channel], nullptr, 0, nullptr, out.data() + produced, out.size() - produced, &out_done);
    if (out_done == 0) break;
    produced += out_done;
  }
  soxr_clear(soxr_[channel]);
  return produced;
}

void Gf1Resampler::Combine(size_t frames, std::vector<int16_t>& out) const {
  out.resize(frames * 2);
  InterleaveToInt16(converted_[0].data(), converted_[1].data(), frames, out.data());
}

// Both channels give the same number of frames for the same input (their
// converters are alike and fed alike).
void Gf1Resampler::Process(const float* interleaved, size_t frames, std::vector<int16_t>& out) {
  const size_t left = ProcessChannel(0, interleaved, frames);
  const size_t right = ProcessChannel(1, interleaved, frames);
  Combine(std::min(left, right), out);
}

void Gf1Resampler::Drain(std::vector<int16_t>& out) {
  const size_t left = DrainChannel(0);
  const size_t right = DrainChannel(1);
  Combine(std::min(left, right), out);
}
