// The card's rate converter, which hands libsoxr each channel in a buffer of
// its own, gives what a converter of interleaved frames given the whole
// input at once gives, rounded and clipped to 16 bits, in whatever blocks
// the card feeds it; after its tail it starts afresh.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emulator/gf1/gf1_resampler.h"

namespace {

// Two tones and noise, a different mix on each side, loud enough to clip
// now and then.
std::vector<float> Signal(size_t frames, uint32_t seed) {
  std::vector<float> out(frames * 2);
  uint32_t noise = seed;
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525U + 1013904223U;
    const float n = static_cast<float>(noise >> 8) / 16777216.0F - 0.5F;
    const auto t = static_cast<double>(i);
    out[2 * i] = static_cast<float>(0.9 * std::sin(t * 0.031)) + 0.2F * n;
    out[2 * i + 1] = static_cast<float>(0.6 * std::sin(t * 0.47 + 1.0)) - 0.3F * n;
  }
  return out;
}

// Block sizes as the card's catch-ups give them, in turn.
constexpr size_t kBlocks[] = {256, 1, 511, 768, 37, 300, 4099};

// The frames fed in blocks through feed(frames, count).
template <typename Feed>
void InBlocks(const std::vector<float>& signal, Feed feed) {
  const size_t frames = signal.size() / 2;
  size_t block = 0;
  for (size_t at = 0; at < frames;) {
    const size_t n = std::min(kBlocks[block++ % std::size(kBlocks)], frames - at);
    feed(signal.data() + at * 2, n);
    at += n;
  }
}

int16_t Rounded(float sample) {
  return static_cast<int16_t>(std::lrint(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
}

TEST(Gf1Resampler, GivesWhatAConverterOfInterleavedFramesGives) {
  for (const double rate : {44100.0, 38587.0, 19293.0}) {
    const std::vector<float> signal = Signal(static_cast<size_t>(rate / 2), 7);

    soxr_error_t error = nullptr;
    soxr_t interleaved = soxr_create(rate, 44100.0, 2, &error, nullptr, nullptr, nullptr);
    ASSERT_EQ(error, nullptr);
    std::vector<float> converted(signal.size() * 2 + 8192);
    size_t used = 0;
    size_t made = 0;
    soxr_process(interleaved, signal.data(), signal.size() / 2, &used, converted.data(),
                 converted.size() / 2, &made);
    ASSERT_EQ(used, signal.size() / 2);
    for (size_t done = 1; done > 0; made += done) {
      soxr_process(interleaved, nullptr, 0, nullptr, converted.data() + made * 2,
                   converted.size() / 2 - made, &done);
    }
    soxr_delete(interleaved);
    std::vector<int16_t> expected(made * 2);
    std::transform(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(made * 2),
                   expected.begin(), Rounded);

    Gf1Resampler resampler(rate);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int16_t> got;
      std::vector<int16_t> part;
      InBlocks(signal, [&](const float* frames, size_t count) {
        resampler.Process(frames, count, part);
        got.insert(got.end(), part.begin(), part.end());
      });
      resampler.Drain(part);
      got.insert(got.end(), part.begin(), part.end());
      EXPECT_EQ(got, expected) << rate << " Hz, pass " << pass;
    }
  }
}

}  // namespace
