// A change of the voice count while a voice sounds: the frame rate, and
// with it the pitch, changes at the write, and the sound carries on through
// the output's converter with no gap and no step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "card_fixture.h"

using namespace gf1;

namespace {

constexpr int kPeriod = 64;           // samples of the looped sine
constexpr double kAmplitude = 25600;  // 16-bit

struct RateChangeCase {
  std::string name;
  int voices[3];                // before the first write, after it, after the second
  double at_s[2] = {0.5, 1.0};  // the two writes
};

class RateChange : public CardTest, public ::testing::WithParamInterface<RateChangeCase> {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // 16-bit samples at word 0x1000, bytes 0x2000..; the last one the loop's guard.
    for (int i = 0; i <= kPeriod; ++i) {
      const auto sample = static_cast<uint16_t>(
          std::lround(kAmplitude * std::sin(2 * M_PI * (i % kPeriod) / kPeriod)));
      Poke(0x2000 + 2 * static_cast<uint32_t>(i), static_cast<uint8_t>(sample & 0xFF));
      Poke(0x2001 + 2 * static_cast<uint32_t>(i), static_cast<uint8_t>(sample >> 8));
    }
    Listen();
    UseVoices(GetParam().voices[0]);
    Run();
    // One sample a frame, full volume, hard left (left gain 1).
    SetUpVoice({.voice = 0,
                .start = 0x1000,
                .end = 0x1000 + kPeriod,
                .current = 0x1000,
                .frequency = 1024,
                .pan = 0,
                .control = kVcLoop | kVc16Bit});
    RunForSeconds(GetParam().at_s[0]);
    WriteByte(kActiveVoices, static_cast<uint8_t>(0xC0 | (GetParam().voices[1] - 1)));
    RunForSeconds(GetParam().at_s[1] - GetParam().at_s[0]);
    WriteByte(kActiveVoices, static_cast<uint8_t>(0xC0 | (GetParam().voices[2] - 1)));
    RunForSeconds(0.5);
    card_->Flush();
  }
  static double PitchHz(int voices) { return 617400.0 / voices / kPeriod; }
  static size_t Frame(double seconds) { return static_cast<size_t>(seconds * 44100); }
  int Sample(size_t k) const { return sink_.left(k); }
  // Rising zero crossings in [from, to), in output frames, interpolated.
  std::vector<double> Crossings(size_t from, size_t to) const {
    std::vector<double> at;
    for (size_t k = from; k + 1 < to; ++k) {
      if (Sample(k) < 0 && Sample(k + 1) >= 0) {
        at.push_back(static_cast<double>(k) +
                     static_cast<double>(-Sample(k)) / (Sample(k + 1) - Sample(k)));
      }
    }
    return at;
  }
  int LargestStep(size_t from, size_t to) const {
    int largest = 0;
    for (size_t k = from; k + 1 < to; ++k)
      largest = std::max(largest, std::abs(Sample(k + 1) - Sample(k)));
    return largest;
  }
};

TEST_P(RateChange, CarriesOnWithoutAGapOrAStepAndChangesPitchAtTheWrite) {
  const RateChangeCase& c = GetParam();
  ASSERT_NEAR(static_cast<double>(sink_.frames()), (c.at_s[1] + 0.5) * 44100, 60);
  const double level = kAmplitude;
  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE("change " + std::to_string(change + 1));
    const size_t at = Frame(c.at_s[change]);
    const size_t span = Frame(0.05);
    const int before = c.voices[change];
    const int after = c.voices[change + 1];
    // No step: from one output frame to the next the output moves no more
    // than the tone's own slope allows at the higher of its two pitches.
    const double slope = level * 2 * M_PI * PitchHz(std::min(before, after)) / 44100;
    EXPECT_LE(LargestStep(at - span, at + span), slope * 1.005);
    // No gap: every period of the slower tone reaches the tone's level.
    const size_t window = Frame(1.0 / PitchHz(std::max(before, after)));
    for (size_t k = at - span; k + window < at + span; k += window / 4) {
      int peak = 0;
      for (size_t i = k; i < k + window; ++i) peak = std::max(peak, std::abs(Sample(i)));
      EXPECT_NEAR(peak, level, level * 0.01) << "window from frame " << k;
    }
    // The pitch of each period: the old one up to the write, the new one
    // from it. Near the write a period may be a little off: the chip's
    // frame clock starts again at the write, so the old rate's frame in
    // progress is lost (up to 44,100 / old rate output frames longer), and
    // where the old converter hands over to the new one, 5 ms after the
    // write, their output frames fall up to a frame apart (up to a frame
    // shorter).
    const std::vector<double> crossings = Crossings(at - span, at + span);
    ASSERT_GT(crossings.size(), 10U);
    const double write = static_cast<double>(at);
    const double old_frame = 44100.0 / (617400.0 / before);
    const double wanted = 44100 / PitchHz(after);
    const double settled = write + 44100 * Gf1OutputConverter::kSwitchS + wanted;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      const double frames = crossings[i + 1] - crossings[i];
      if (crossings[i + 1] <= write) {
        EXPECT_NEAR(44100 / frames, PitchHz(before), PitchHz(before) * 0.001)
            << "period from " << crossings[i];
      } else if (crossings[i] >= settled) {
        EXPECT_NEAR(44100 / frames, PitchHz(after), PitchHz(after) * 0.001)
            << "period from " << crossings[i];
      } else if (crossings[i] >= write) {
        EXPECT_GE(frames, wanted - 1.0) << "period from " << crossings[i];
        EXPECT_LE(frames, wanted + old_frame) << "period from " << crossings[i];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, RateChange,
    ::testing::Values(RateChangeCase{"fourteen_to_thirty_two_and_back", {14, 32, 14}},
                      RateChangeCase{"thirty_two_to_fourteen_and_back", {32, 14, 32}},
                      RateChangeCase{"sixteen_to_twenty_eight_and_back", {16, 28, 16}}),
    [](const ::testing::TestParamInfo<RateChangeCase>& c) { return c.param.name; });

// Two writes 0.2 ms apart, less than the converter's hand-over takes: the
// short stretch at the middle rate is heard through the first rate's
// converter, and the sound still carries on without a gap or a step.
class QuickRateChanges : public RateChange {};

TEST_P(QuickRateChanges, CarryOnWithoutAGapOrAStep) {
  const RateChangeCase& c = GetParam();
  const size_t from = Frame(c.at_s[0] - 0.05);
  const size_t to = Frame(c.at_s[1] + 0.05);
  const int fastest = std::min({c.voices[0], c.voices[1], c.voices[2]});
  const int slowest = std::max({c.voices[0], c.voices[1], c.voices[2]});
  EXPECT_LE(LargestStep(from, to), kAmplitude * 2 * M_PI * PitchHz(fastest) / 44100 * 1.005);
  const size_t window = Frame(1.0 / PitchHz(slowest));
  for (size_t k = from; k + window < to; k += window / 4) {
    int peak = 0;
    for (size_t i = k; i < k + window; ++i) peak = std::max(peak, std::abs(Sample(i)));
    EXPECT_NEAR(peak, kAmplitude, kAmplitude * 0.01) << "window from frame " << k;
  }
  const std::vector<double> after = Crossings(Frame(c.at_s[1] + 0.02), to);
  ASSERT_GT(after.size(), 3U);
  EXPECT_NEAR(44100 * static_cast<double>(after.size() - 1) / (after.back() - after.front()),
              PitchHz(c.voices[2]), PitchHz(c.voices[2]) * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, QuickRateChanges,
    ::testing::Values(RateChangeCase{"fourteen_twenty_thirty_two", {14, 20, 32}, {0.5, 0.5002}},
                      RateChangeCase{"thirty_two_sixteen_fourteen", {32, 16, 14}, {0.5, 0.5002}}),
    [](const ::testing::TestParamInfo<RateChangeCase>& c) { return c.param.name; });

}  // namespace
