// The card as it powers on: its global registers at 0, held in reset, so a
// voice a driver sets up before taking the chip out of reset stays where it
// was put.
#include <gtest/gtest.h>

#include <cstdint>

#include "card_fixture.h"

using namespace gf1;

namespace {

using PowerOn = CardTest;

TEST_F(PowerOn, HeldInResetNoVoiceMoves) {
  // Every global register the card reads back starts at 0.
  for (uint8_t reg : {kReset, kDramDmaControl, kTimerControl, kSamplingControl, kDramAddressHigh}) {
    EXPECT_EQ(ReadByte(reg), 0) << std::hex << int{reg};
  }
  EXPECT_EQ(ReadWord(kDramAddressLow), 0);
  UseVoices(14);
  SetUpVoice({.voice = 0, .start = 0x100, .end = 0x200, .current = 0x100, .control = kVcLoop});
  RunToFrame(100);
  Voice(0);
  EXPECT_EQ(ReadPosition(), 0x100u);
  // Out of reset, it plays: a sample a frame.
  Run();
  const uint64_t from = card_->frames_rendered();
  RunToFrame(from + 10);
  Voice(0);
  EXPECT_EQ(ReadPosition(), 0x100u + 10);
}

}  // namespace
