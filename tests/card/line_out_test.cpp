// The line-out stage: its response at the frequencies the fit was made to
// (about -3 dB at 10 kHz, -9 dB at 20 kHz), unity in the bass, and what it
// hands on (every frame, both channels on their own, clipped to 16 bits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emulator/gf1/gf1_line_out.h"

namespace {

class Capture : public AudioSink {
 public:
  void Write(const int16_t* interleavedStereo, size_t frames) override {
    samples.insert(samples.end(), interleavedStereo, interleavedStereo + frames * 2);
  }
  std::vector<int16_t> samples;
};

// The level (dB) a sine at hz comes out at, on the left; the right is silent.
double GainDb(double hz) {
  Capture capture;
  Gf1LineOut stage(&capture);
  constexpr size_t kFrames = 44100;
  std::vector<int16_t> in(kFrames * 2, 0);
  for (size_t i = 0; i < kFrames; ++i) {
    in[2 * i] = static_cast<int16_t>(
        std::lrint(20000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / 44100)));
  }
  // In uneven blocks, as the card hands them over.
  for (size_t at = 0; at < kFrames;) {
    const size_t n = std::min<size_t>(kFrames - at, 300 + at % 7);
    stage.Write(in.data() + 2 * at, n);
    at += n;
  }
  EXPECT_EQ(capture.samples.size(), in.size());
  double in_power = 0;
  double out_power = 0;
  for (size_t i = 4410; i < kFrames; ++i) {
    in_power += static_cast<double>(in[2 * i]) * in[2 * i];
    out_power += static_cast<double>(capture.samples[2 * i]) * capture.samples[2 * i];
    EXPECT_EQ(capture.samples[2 * i + 1], 0);
  }
  return 10 * std::log10(out_power / in_power);
}

struct ResponseCase {
  double hz;
  double db;
  double tolerance;
};

class LineOutResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(LineOutResponse, RollsOffTheHighsGently) {
  EXPECT_NEAR(GainDb(GetParam().hz), GetParam().db, GetParam().tolerance) << GetParam().hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, LineOutResponse,
    testing::Values(ResponseCase{100, 0.0, 0.01}, ResponseCase{1000, -0.03, 0.02},
                    ResponseCase{5000, -0.8, 0.1}, ResponseCase{10000, -3.0, 0.1},
                    ResponseCase{15000, -6.1, 0.15}, ResponseCase{20000, -9.0, 0.15}));

TEST(LineOut, PassesALevelUnchangedAndClipsAtSixteenBits) {
  Capture capture;
  Gf1LineOut stage(&capture);
  std::vector<int16_t> level(2000, 12345);
  for (size_t i = 1; i < level.size(); i += 2) level[i] = -32768;
  stage.Write(level.data(), level.size() / 2);
  EXPECT_EQ(capture.samples[1998], 12345);
  EXPECT_EQ(capture.samples[1999], -32768);
  // A full-scale square wave's overshoot stays inside 16 bits.
  std::vector<int16_t> square(2000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 2 == 0 ? 32767 : -32768;
  stage.Write(square.data(), square.size() / 2);
  for (size_t i = 2000; i < capture.samples.size(); ++i) {
    EXPECT_GE(capture.samples[i], -32768);
    EXPECT_LE(capture.samples[i], 32767);
  }
}

}  // namespace
