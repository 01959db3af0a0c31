// Volume through the ports: ramps move the 12-bit index at the rate their
// register gives and stop, loop or bounce at their bounds; the output level
// follows the logarithmic volume scale and the pan law.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "card_fixture.h"

using namespace gf1;

namespace {

struct RampCase {
  const char* what;
  uint8_t rate;
  uint8_t rampStart, rampEnd;
  uint16_t volume;  // Current Volume as written
  uint8_t control;
  uint64_t frames;
  uint16_t volumeAfter;  // Current Volume as read, bits 15..4 the index
  uint8_t controlAfter;
};

class VolumeRamp : public CardTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(VolumeRamp, MovesTheIndexByIncrementOver8ToTheScale) {
  const RampCase& c = GetParam();
  UseVoices(16);
  // The voice itself is stopped: ramps run on their own.
  SetUpVoice({.voice = 4,
              .start = 0x100,
              .end = 0x200,
              .current = 0x100,
              .volume = c.volume,
              .rampControl = kRcStopped,
              .control = kVcStopped});
  Voice(4);
  WriteByte(kRampRate, c.rate);
  WriteByte(kRampStart, c.rampStart);
  WriteByte(kRampEnd, c.rampEnd);
  WriteByte(kVolumeControl, c.control);
  Run();
  RunToFrame(c.frames);
  Voice(4);
  EXPECT_EQ(ReadWord(kCurrentVolume | kReadOffset), c.volumeAfter)
      << "index " << (ReadWord(kCurrentVolume | kReadOffset) >> 4);
  EXPECT_EQ(ReadByte(kVolumeControl | kReadOffset), c.controlAfter);
}

// Index 0x100 to start; rate bits 7..6 the scale, 5..0 the increment.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeRamp,
    ::testing::Values(
        RampCase{"scale 0: 5 a frame", 0x05, 0x10, 0xF0, 0x1000, 0, 100, (0x100 + 500) << 4, 0},
        RampCase{"scale 1: 5/8 a frame", 0x45, 0x10, 0xF0, 0x1000, 0, 800, (0x100 + 500) << 4, 0},
        RampCase{"scale 2: 5/64 a frame", 0x85, 0x10, 0xF0, 0x1000, 0, 6400, (0x100 + 500) << 4, 0},
        RampCase{"scale 3: 63/512 a frame", 0xFF, 0x10, 0xF0, 0x1000, 0, 5120, (0x100 + 630) << 4,
                 0},
        RampCase{"the fraction shows in bits 3..0", 0x41, 0x10, 0xF0, 0x1000, 0, 4, 0x1008, 0},
        RampCase{"decreasing", 0x05, 0x08, 0xF0, 0x1000, kRcDecreasing, 20, (0x100 - 100) << 4,
                 kRcDecreasing},
        RampCase{"stops at End", 0x3F, 0x10, 0x20, 0x1000, kRcIrqEnable, 10, 0x2000,
                 kRcIrqEnable | kRcIrqPending | kRcStopped},
        RampCase{"stops at Start going down", 0x3F, 0x08, 0x20, 0x1000, kRcDecreasing, 10, 0x0800,
                 kRcDecreasing | kRcStopped},
        RampCase{"loop jumps back to Start", 0x30, 0x10, 0x14, 0x1000, kRcLoop, 3,
                 (0x100 + 0x10) << 4, kRcLoop},
        RampCase{"bidirectional bounces off End", 0x30, 0x10, 0x14, 0x1000,
                 kRcLoop | kRcBidirectional, 2, (0x140 - 0x20) << 4,
                 kRcLoop | kRcBidirectional | kRcDecreasing},
        RampCase{"and back up off Start", 0x30, 0x10, 0x14, 0x1000, kRcLoop | kRcBidirectional, 3,
                 (0x100 + 0x10) << 4, kRcLoop | kRcBidirectional},
        RampCase{"a stopped ramp holds", 0x3F, 0x10, 0xF0, 0x1230, kRcStopped, 100, 0x1230,
                 kRcStopped}),
    [](const ::testing::TestParamInfo<RampCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A looping voice over memory holding one constant sample: the output
// settles to that level times the gains.
class OutputLevel : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    for (uint32_t a = 0x1000; a < 0x1100; ++a) Poke(a, 0x40);  // +64 -> 16384
    Listen();
    UseVoices(14);
    Run();
  }
  // Left and right once the resampler has settled.
  std::pair<double, double> Level(uint16_t volume, uint8_t pan) {
    SetUpVoice({.voice = 0,
                .start = 0x1000,
                .end = 0x10F0,
                .current = 0x1000,
                .volume = volume,
                .pan = pan,
                .control = kVcLoop});
    const size_t from = sink_.frames();
    RunForSeconds(0.05);
    return {sink_.left(from + 1500), sink_.right(from + 1500)};
  }
};

TEST_F(OutputLevel, FollowsTheLogVolumeScale) {
  EXPECT_NEAR(Level(0xFFF0, 0).first, 16384, 4);
  // 256 steps of 1.002709201 down is 0.5002: 6 dB.
  EXPECT_NEAR(Level((0xFFF - 256) << 4, 0).first, 16384 * std::pow(1.002709201, -256), 4);
  EXPECT_NEAR(Level((0xFFF - 2048) << 4, 0).first, 16384 * std::pow(1.002709201, -2048), 2);
  EXPECT_EQ(Level(0x0000, 0).first, 0);
}

TEST_F(OutputLevel, PansWithConstantPower) {
  auto [l0, r0] = Level(0xFFF0, 0);
  EXPECT_NEAR(l0, 16384, 4);
  EXPECT_NEAR(r0, 0, 2);
  auto [l15, r15] = Level(0xFFF0, 15);
  EXPECT_NEAR(l15, 0, 2);
  EXPECT_NEAR(r15, 16384, 4);
  for (uint8_t pan = 0; pan < 16; ++pan) {
    auto [l, r] = Level(0xFFF0, pan);
    EXPECT_NEAR(std::hypot(l, r), 16384, 8) << int{pan};
    EXPECT_NEAR(l, 16384 * std::cos(pan / 15.0 * M_PI / 2), 6) << int{pan};
  }
}

TEST_F(OutputLevel, EightBitSamplesAreSigned) {
  for (uint32_t a = 0x1000; a < 0x1100; ++a) Poke(a, 0xC0);  // -64
  EXPECT_NEAR(Level(0xFFF0, 0).first, -16384, 4);
}

}  // namespace
