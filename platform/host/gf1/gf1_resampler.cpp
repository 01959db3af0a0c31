// libsoxr at its defaults (float in and out, high quality); the float
// output is rounded and clipped to 16 bits here, without dither, so runs
// repeat exactly.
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

// Clamped, then rounded to nearest (even on ties), eight at a time where
// the CPU can; the vector path gives the scalar one's values for every
// number (not NaN, which the mix never holds).
void ToInt16(const float* in, size_t samples, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0F);
  const __m128 low = _mm_set1_ps(-32768.0F);
  const __m128 high = _mm_set1_ps(32767.0F);
  for (; i + 8 <= samples; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < samples; ++i) {
    const float scaled = std::clamp(in[i] * 32768.0F, -32768.0F, 32767.0F);
    out[i] = static_cast<int16_t>(std::lrint(scaled));
  }
}

}  // namespace

Gf1Resampler::Gf1Resampler(double inputRateHz) : input_rate_hz_(inputRateHz) {
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(inputRateHz, kOutputRateHz, 2, &error, nullptr, nullptr, nullptr);
  if (error != nullptr) {
    throw std::runtime_error(std::string("libsoxr: ") + error);
  }
}

Gf1Resampler::~Gf1Resampler() { soxr_delete(soxr_); }

void Gf1Resampler::Process(const float* interleaved, size_t frames, std::vector<int16_t>& out) {
  const double ratio = kOutputRateHz / input_rate_hz_;
  const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 64;
  if (converted_.size() < room * 2) converted_.resize(room * 2);
  size_t produced = 0;
  size_t consumed = 0;
  while (consumed < frames) {
    if (converted_.size() - produced * 2 < 128) converted_.resize(converted_.size() * 2);
    size_t in_done = 0;
    size_t out_done = 0;
    soxr_process(soxr_, interleaved + consumed * 2, frames - consumed, &in_done,
                 converted_.data() + produced * 2, converted_.size() / 2 - produced, &out_done);
    consumed += in_done;
    produced += out_done;
    if (in_done == 0 && out_done == 0) break;
  }
  out.resize(produced * 2);
  ToInt16(converted_.data(), produced * 2, out.data());
}

void Gf1Resampler::Drain(std::vector<int16_t>& out) {
  out.clear();
  if (converted_.size() < 4096 * 2) converted_.resize(4096 * 2);
  for (;;) {
    size_t out_done = 0;
    soxr_process(soxr_, nullptr, 0, nullptr, converted_.data(), converted_.size() / 2, &out_done);
    if (out_done == 0) break;
    const size_t at = out.size();
    out.resize(at + out_done * 2);
    ToInt16(converted_.data(), out_done * 2, out.data() + at);
  }
  soxr_clear(soxr_);
}
