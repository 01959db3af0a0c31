// A volume ramp on a voice that plays moves and meets its bounds exactly
// as on a stopped voice: the card model steps a playing voice's ramp in
// runs of frames, a stopped one's frame by frame, and the two must agree.
// Also the address engine's bounds met on the exact frame: the slowest
// pitch the card has (a 512th of a sample a frame), a backward voice on
// Start, a voice set past its End.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "card_fixture.h"

using namespace gf1;

namespace {

struct RampCase {
  const char* name;
  uint8_t rate;
  uint8_t rampStart, rampEnd;
  uint16_t volume;  // Current Volume as written
  uint8_t control;
  uint64_t frames;
  uint16_t volumeAfter;  // Current Volume as read
  uint8_t controlAfter;
};

class RampWhilePlaying : public CardTest, public ::testing::WithParamInterface<RampCase> {
 protected:
  void SetUpRamp(uint8_t voice, const RampCase& c) {
    Voice(voice);
    WriteByte(kRampRate, c.rate);
    WriteByte(kRampStart, c.rampStart);
    WriteByte(kRampEnd, c.rampEnd);
    WriteByte(kVolumeControl, c.control);
  }
};

TEST_P(RampWhilePlaying, MovesAsOnAStoppedVoice) {
  const RampCase& c = GetParam();
  UseVoices(16);
  // Voice 2 held, voice 5 playing a loop (of 768 frames, longer than the
  // slow cases' 512), each with the same ramp.
  SetUpVoice({.voice = 2,
              .start = 0x100,
              .end = 0x200,
              .current = 0x100,
              .volume = c.volume,
              .rampControl = kRcStopped,
              .control = kVcStopped});
  SetUpVoice({.voice = 5,
              .start = 0x100,
              .end = 0x400,
              .current = 0x100,
              .volume = c.volume,
              .rampControl = kRcStopped,
              .control = kVcLoop});
  SetUpRamp(2, c);
  SetUpRamp(5, c);
  Run();
  RunToFrame(c.frames);
  for (int voice : {2, 5}) {
    Voice(static_cast<uint8_t>(voice));
    EXPECT_EQ(ReadWord(kCurrentVolume | kReadOffset), c.volumeAfter)
        << "voice " << int{voice} << ": index " << (ReadWord(kCurrentVolume | kReadOffset) >> 4);
    EXPECT_EQ(ReadByte(kVolumeControl | kReadOffset), c.controlAfter) << "voice " << voice;
  }
  Voice(5);
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), kVcLoop) << "the voice plays on";
}

// Rate bits 7..6 the scale, 5..0 the increment: 0xC1 is 1/512 of an index
// step a frame, the slowest; 0x3F 63 steps a frame, the fastest.
INSTANTIATE_TEST_SUITE_P(
    Cases, RampWhilePlaying,
    ::testing::Values(
        RampCase{"up_in_the_middle", 0x45, 0x10, 0xF0, 0x1000, 0, 1000, (0x100 + 5000 / 8) << 4, 0},
        RampCase{"up_to_End", 0x3F, 0x10, 0x20, 0x1000, 0, 10, 0x2000, kRcStopped},
        RampCase{"down_to_Start", 0x3F, 0x08, 0x20, 0x1000, kRcDecreasing, 10, 0x0800,
                 kRcDecreasing | kRcStopped},
        // One index step short of the bound at the slowest rate: 512 frames.
        RampCase{"slowest_up_to_End", 0xC1, 0x10, 0x20, 0x1FF0, 0, 1500, 0x2000, kRcStopped},
        RampCase{"slowest_down_to_Start", 0xC1, 0x10, 0x20, 0x1010, kRcDecreasing, 1500, 0x1000,
                 kRcDecreasing | kRcStopped},
        RampCase{"slowest_short_of_End", 0xC1, 0x10, 0x20, 0x1FF0, 0, 511, 0x1FFF, 0},
        // ... and stopped on the 512th, not a frame later.
        RampCase{"slowest_at_End_on_the_frame", 0xC1, 0x10, 0x20, 0x1FF0, 0, 512, 0x2000,
                 kRcStopped},
        RampCase{"slowest_at_Start_on_the_frame", 0xC1, 0x10, 0x20, 0x1010, kRcDecreasing, 512,
                 0x1000, kRcDecreasing | kRcStopped},
        RampCase{"down_to_a_Start_above_zero", 0x08, 0x80, 0xF0, 0x8400, kRcDecreasing, 200, 0x8000,
                 kRcDecreasing | kRcStopped},
        RampCase{"loop_from_End_to_Start", 0x30, 0x10, 0x14, 0x1000, kRcLoop, 3,
                 (0x100 + 0x10) << 4, kRcLoop},
        RampCase{"bounce_off_End", 0x30, 0x10, 0x14, 0x1000, kRcLoop | kRcBidirectional, 2,
                 (0x140 - 0x20) << 4, kRcLoop | kRcBidirectional | kRcDecreasing}),
    [](const ::testing::TestParamInfo<RampCase>& c) { return std::string(c.param.name); });

using SlowestPitch = CardTest;

// Frequency Control 2: a 512th of a sample a frame. One sample short of End
// the voice needs 512 frames, and stops on the 512th (one run of frames:
// a read of the registers would split it).
TEST_F(SlowestPitch, MeetsItsBoundOnTheFrame) {
  UseVoices(16);
  SetUpVoice(
      {.voice = 1, .start = 0x100, .end = 0x101, .current = 0x100, .frequency = 2, .control = 0});
  Run();
  RunToFrame(512);
  Voice(1);
  EXPECT_EQ(ReadRawPosition(), 0x101u << 9) << std::hex << ReadRawPosition();
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), kVcStopped);
}

// A voice that starts a run of frames on its bound (Current set to Start,
// playing backward) turns there on its first step, as it would a frame
// later.
TEST_F(SlowestPitch, ABackwardVoiceOnStartTurnsOnItsFirstStep) {
  UseVoices(16);
  SetUpVoice({.voice = 1,
              .start = 0x100,
              .end = 0x10A,
              .current = 0x100,
              .frequency = 1024,
              .control = kVcDecreasing | kVcLoop});
  Run();
  RunToFrame(1);
  Voice(1);
  EXPECT_EQ(ReadRawPosition(), 0x109u << 9) << std::hex << ReadRawPosition();
  RunToFrame(2);
  Voice(1);
  EXPECT_EQ(ReadRawPosition(), 0x108u << 9) << std::hex << ReadRawPosition();
}

// Current set past End: without roll-over the first step meets End (and
// stops there, or loops to Start with its overshoot); with roll-over the
// voice plays on from where it is.
TEST_F(SlowestPitch, AVoiceSetPastItsEndMeetsItOnItsFirstStep) {
  UseVoices(16);
  SetUpVoice({.voice = 1, .start = 0x100, .end = 0x110, .current = 0x120, .control = 0});
  SetUpVoice({.voice = 2,
              .start = 0x100,
              .end = 0x110,
              .current = 0x120,
              .rampControl = kRcStopped | kRcRollOver,
              .control = 0});
  Run();
  RunToFrame(1);
  Voice(1);
  EXPECT_EQ(ReadRawPosition(), 0x110u << 9) << std::hex << ReadRawPosition();
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), kVcStopped);
  Voice(2);
  EXPECT_EQ(ReadRawPosition(), 0x121u << 9) << std::hex << ReadRawPosition();
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), 0);
}

}  // namespace
