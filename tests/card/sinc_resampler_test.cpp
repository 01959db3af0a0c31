// The windowed-sinc converter the web page's card uses in place of
// libsoxr: at every chip frame rate it meets (44,100 Hz at 14 voices down
// to 19,293 Hz at 32) a tone comes out at the same place in time and the
// same level, a constant stays constant, the frame count is the input's
// length at the output rate, and how the input is cut into blocks does
// not change a bit of the output.
#include "emulator/gf1/sinc_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kOut = 44100;

// Stereo: the tone on the left, its negative on the right.
std::vector<float> Tone(uint32_t rate, double hz, size_t frames) {
  std::vector<float> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double s = 0.5 * std::sin(2 * kPi * hz * static_cast<double>(i) / rate);
    v[2 * i] = static_cast<float>(s);
    v[2 * i + 1] = static_cast<float>(-s);
  }
  return v;
}

std::vector<float> Convert(uint32_t rate, const std::vector<float>& in, size_t block) {
  SincResampler r(rate, kOut);
  std::vector<float> out;
  for (size_t at = 0; at < in.size() / 2; at += block) {
    const size_t n = std::min(block, in.size() / 2 - at);
    r.Process(in.data() + at * 2, n, out);
  }
  r.Drain(out);
  return out;
}

class SincRates : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SincRates, ToneKeepsItsTimeAndLevel) {
  const uint32_t rate = GetParam();
  const double hz = 997.0;
  const size_t frames = rate;  // one second
  const std::vector<float> out = Convert(rate, Tone(rate, hz, frames), 4096);
  // Away from the two ends (where the input starts and stops abruptly).
  double worst = 0.0;
  for (size_t j = kOut / 10; j < out.size() / 2 - kOut / 10; ++j) {
    const double expected = 0.5 * std::sin(2 * kPi * hz * static_cast<double>(j) / kOut);
    worst = std::max(worst, std::fabs(out[2 * j] - expected));
    worst = std::max(worst, std::fabs(out[2 * j + 1] + expected));
  }
  EXPECT_LT(worst, 1e-3) << "at " << rate << " Hz";
}

TEST_P(SincRates, FrameCountIsTheInputsLengthAtTheOutputRate) {
  const uint32_t rate = GetParam();
  for (size_t frames : {size_t{1}, size_t{255}, size_t{10007}}) {
    const std::vector<float> out = Convert(rate, Tone(rate, 440.0, frames), 256);
    const auto expected =
        static_cast<size_t>((static_cast<uint64_t>(frames) * kOut + rate - 1) / rate);
    EXPECT_EQ(out.size() / 2, expected) << frames << " frames at " << rate << " Hz";
  }
}

TEST_P(SincRates, BlocksDoNotChangeTheOutput) {
  const uint32_t rate = GetParam();
  const std::vector<float> in = Tone(rate, 3000.0, 20000);
  const std::vector<float> whole = Convert(rate, in, in.size());
  for (size_t block : {size_t{1}, size_t{7}, size_t{256}, size_t{5000}}) {
    EXPECT_EQ(Convert(rate, in, block), whole) << "blocks of " << block;
  }
}

TEST_P(SincRates, ConstantStaysConstant) {
  const uint32_t rate = GetParam();
  const std::vector<float> in(static_cast<size_t>(rate) * 2, 0.25F);
  const std::vector<float> out = Convert(rate, in, 1000);
  for (size_t j = 100; j < out.size() / 2 - 100; ++j) ASSERT_NEAR(out[2 * j], 0.25F, 1e-5F) << j;
}

INSTANTIATE_TEST_SUITE_P(ChipRates, SincRates, ::testing::Values(19293u, 22050u, 38587u, 44100u));

TEST(SincResampler, EqualRatesPassThrough) {
  const std::vector<float> in = Tone(kOut, 5000.0, 3000);
  EXPECT_EQ(Convert(kOut, in, 100), in);
}

TEST(SincResampler, DrainStartsAfresh) {
  const std::vector<float> in = Tone(38587, 700.0, 3000);
  SincResampler r(38587, kOut);
  std::vector<float> first;
  r.Process(in.data(), 3000, first);
  r.Drain(first);
  std::vector<float> second;
  r.Process(in.data(), 3000, second);
  r.Drain(second);
  EXPECT_EQ(first, second);
}

}  // namespace
