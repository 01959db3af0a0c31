// A stopped voice on the card: it still sounds the sample at its position,
// interpolated by the fraction, at its volume and pan, every frame; only
// the position stands still. A driver silences a voice by its volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "card_fixture.h"

using namespace gf1;

namespace {

constexpr double kStep = 1.002709201;  // one volume step

double Gain(uint16_t volume) {
  const int index = volume >> 4;
  return index == 0 ? 0.0 : std::pow(kStep, index - 4095);
}

class StoppedVoice : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // 8-bit: +64 then -32 (16384, -8192 in the mix); 16-bit at word 0x1000:
    // +12000 then -4000.
    Poke(0x1000, 0x40);
    Poke(0x1001, 0xE0);
    Poke(0x2000, 12000 & 0xFF);
    Poke(0x2001, 12000 >> 8);
    Poke(0x2002, static_cast<uint8_t>(-4000 & 0xFF));
    Poke(0x2003, static_cast<uint8_t>((-4000 >> 8) & 0xFF));
    Listen();
    UseVoices(14);
    Run();
  }
  // Left and right once the resampler has settled (a new one starts at a
  // change of the voice count).
  std::pair<double, double> Settled() {
    const size_t from = sink_.frames();
    RunForSeconds(0.1);
    EXPECT_GT(sink_.frames(), from + 2000);
    if (sink_.frames() < from + 2000) return {-1e9, -1e9};
    const size_t at = sink_.frames() - 100;
    return {sink_.left(at), sink_.right(at)};
  }
  // A stopped voice at the address and fraction, not started.
  void Hold(uint8_t voice, uint8_t control, uint32_t address, uint16_t fraction, uint16_t volume,
            uint8_t pan) {
    Voice(voice);
    WriteByte(kVoiceControl, static_cast<uint8_t>(control | kVcStopped));
    WriteAddress(kStartHigh, address);
    WriteAddress(kEndHigh, address + 0x100);
    WriteAddress(kCurrentHigh, address, fraction);
    WriteWord(kFrequencyControl, 1024);
    WriteWord(kCurrentVolume, volume);
    WriteByte(kPan, pan);
  }
};

struct HeldCase {
  std::string name;
  uint8_t voice;
  uint8_t control;
  uint32_t address;
  uint16_t fraction;
  uint16_t volume;
  uint8_t pan;
  double sample;  // the held sample, interpolated, in the 16-bit mix
};

class HeldSample : public StoppedVoice, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldSample, SoundsAtItsVolumeAndPanWithoutMoving) {
  const HeldCase& c = GetParam();
  Hold(c.voice, c.control, c.address, c.fraction, c.volume, c.pan);
  const auto [left, right] = Settled();
  const double level = c.sample * Gain(c.volume);
  EXPECT_NEAR(left, level * DocumentedPanLeft(c.pan), 4);
  EXPECT_NEAR(right, level * DocumentedPanRight(c.pan), 4);
  // It stands where it was put.
  Voice(c.voice);
  EXPECT_EQ(ReadRawPosition(), (c.address << 9) | c.fraction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldSample,
    ::testing::Values(HeldCase{"on_a_sample", 0, 0, 0x1000, 0, 0xFFF0, 0, 16384},
                      // A quarter of the way to the next: 16384 - (16384 + 8192) / 4.
                      HeldCase{"between_two_samples", 0, 0, 0x1000, 128, 0xFFF0, 0, 10240},
                      HeldCase{"on_the_next", 0, 0, 0x1001, 0, 0xFFF0, 15, -8192},
                      HeldCase{"sixteen_bit_halfway", 0, kVc16Bit, 0x1000, 256, 0xFFF0, 15, 4000},
                      HeldCase{"six_dB_down_at_pan_7", 0, 0, 0x1000, 0, (4095 - 256) << 4, 7,
                               16384},
                      HeldCase{"another_voice", 13, 0, 0x1000, 0, 0xFFF0, 3, 16384},
                      HeldCase{"volume_zero", 0, 0, 0x1000, 0, 0x0000, 0, 0}),
    [](const ::testing::TestParamInfo<HeldCase>& held) { return held.param.name; });

// A one-shot voice that reaches End stops there and holds End's sample: a
// DC level that stays until its volume goes to 0.
TEST_F(StoppedVoice, AOneShotHoldsItsEndSampleUntilItsVolumeGoesToZero) {
  for (uint32_t a = 0x3000; a < 0x3100; ++a) Poke(a, 0x10);  // +4096
  Poke(0x3100, 0x20);                                        // End: +8192
  Poke(0x3101, 0x00);
  SetUpVoice({.voice = 0, .start = 0x3000, .end = 0x3100, .current = 0x3000});
  RunForSeconds(0.1);  // 256 samples at 44,100 a second take 6 ms
  Voice(0);
  ASSERT_EQ(ReadByte(kVoiceControl | kReadOffset) & kVcStopped, kVcStopped);
  EXPECT_EQ(ReadRawPosition(), 0x3100U << 9);
  EXPECT_NEAR(Settled().first, 8192, 4);
  WriteWord(kCurrentVolume, 0);
  EXPECT_EQ(Settled().first, 0);
}

// Moving a stopped voice's position moves what it sounds: the pop a driver
// makes when it sets a stopped voice up with its volume still up.
TEST_F(StoppedVoice, FollowsItsPositionWhenItIsMoved) {
  Hold(0, 0, 0x1000, 0, 0xFFF0, 0);
  EXPECT_NEAR(Settled().first, 16384, 4);
  WriteAddress(kCurrentHigh, 0x1001);
  EXPECT_NEAR(Settled().first, -8192, 4);
}

// A ramp runs on a stopped voice, and the held sample follows the volume.
TEST_F(StoppedVoice, FollowsARampWhileStopped) {
  Hold(0, 0, 0x1000, 0, 0x4000, 0);
  WriteByte(kRampStart, 0x40);
  WriteByte(kRampEnd, 0xF0);
  WriteByte(kRampRate, 0x3F);  // 63 steps a frame: 0x400 to 0xF00 in 45 frames
  WriteByte(kVolumeControl, 0);
  EXPECT_NEAR(Settled().first, 16384 * Gain(0xF000), 4);
  Voice(0);
  EXPECT_EQ(ReadWord(kCurrentVolume | kReadOffset), 0xF000);
  EXPECT_EQ(ReadRawPosition(), 0x1000U << 9);
}

// Only the active voices sound: a stopped voice above the count adds nothing.
TEST_F(StoppedVoice, AboveTheActiveCountAddsNothing) {
  Hold(20, 0, 0x1000, 0, 0xFFF0, 0);
  EXPECT_EQ(Settled().first, 0);
  WriteByte(kActiveVoices, 0xC0 | 23);
  EXPECT_NEAR(Settled().first, 16384, 4);
}

}  // namespace
