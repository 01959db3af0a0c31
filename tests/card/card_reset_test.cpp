// The chip's reset: what holding it in reset does to the voices, which
// Reset register bits stick, and how Active Voices reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "card_fixture.h"

using namespace gf1;

namespace {

class Reset : public CardTest {};

TEST_F(Reset, StopsSilencesAndCentresEveryVoiceAndKeepsTheRest) {
  // The 16-bit voices' words 0x1000.. are bytes 0x2000..
  for (uint32_t a = 0x2000; a < 0x2040; ++a) Poke(a, 0x40);
  Listen();
  UseVoices(32);
  Run(kResetRun | kResetDacEnable | kResetIrqEnable);
  for (uint8_t v = 0; v < 32; ++v) {
    SetUpVoice({.voice = v,
                .start = 0x1000,
                .end = 0x1010,
                .current = 0x1000U + (v & 7U),
                .frequency = static_cast<uint16_t>(1024 + v),
                .pan = static_cast<uint8_t>(v & 15),
                .rampControl = kRcLoop | kRcIrqEnable,
                .control = kVcLoop | kVcIrqEnable | kVc16Bit});
    WriteByte(kRampRate, 0x01);
    WriteByte(kRampStart, 0xE0);
    WriteByte(kRampEnd, 0xF0);
  }
  RunForSeconds(0.05);
  ASSERT_GT(std::abs(sink_.left(sink_.frames() - 1)), 1000);  // they play

  WriteByte(kReset, 0x00);
  for (uint8_t v = 0; v < 32; ++v) {
    SCOPED_TRACE(int{v});
    EXPECT_EQ(card_->VoiceRegister(v, kVoiceControl), kVcStopped);
    EXPECT_EQ(card_->VoiceRegister(v, kVolumeControl), kRcStopped);
    EXPECT_EQ(card_->VoiceRegister(v, kCurrentVolume), 0);
    EXPECT_EQ(card_->VoiceRegister(v, kPan), 7);
    // What the reset does not touch.
    EXPECT_EQ(card_->VoiceRegister(v, kFrequencyControl), 1024 + v);
    EXPECT_EQ(card_->VoiceRegister(v, kStartLow), (0x1000 & 0x7F) << 9);
    EXPECT_EQ(card_->VoiceRegister(v, kEndLow), (0x1010 & 0x7F) << 9);
    EXPECT_EQ(card_->VoiceRegister(v, kRampRate), 0x01);
    EXPECT_EQ(card_->VoiceRegister(v, kRampStart), 0xE0);
    EXPECT_EQ(card_->VoiceRegister(v, kRampEnd), 0xF0);
  }
  EXPECT_EQ(bus_.In8(Port(0x006)), 0);  // no IRQ pending
  EXPECT_FALSE(card_->IrqLineAsserted());

  // Out of reset the stopped voices, over memory that is not silent, add nothing.
  // (The converter still holds a few milliseconds from before the reset.)
  Run();
  const size_t from = sink_.frames();
  RunForSeconds(0.1);
  ASSERT_GT(sink_.frames(), from + 4000);
  for (size_t k = from + 2000; k < sink_.frames(); ++k) {
    ASSERT_EQ(sink_.left(k), 0) << k;
    ASSERT_EQ(sink_.right(k), 0) << k;
  }
}

struct ResetBitsCase {
  std::string name;
  std::vector<uint8_t> writes;
  uint8_t reads;
};

class ResetBits : public CardTest, public ::testing::WithParamInterface<ResetBitsCase> {};

// The DAC and IRQ enables stick only when written while the chip runs; a
// write that holds it in reset, or takes it out, clears them.
TEST_P(ResetBits, StickOnlyWhileRunning) {
  for (uint8_t value : GetParam().writes) WriteByte(kReset, value);
  EXPECT_EQ(ReadByte(kReset), GetParam().reads);
  EXPECT_EQ(card_->GlobalRegister(kReset), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ResetBits,
    ::testing::Values(ResetBitsCase{"out_of_reset_at_once", {0x07}, 0x01},
                      ResetBitsCase{"then_the_enables", {0x01, 0x07}, 0x07},
                      ResetBitsCase{"a_driver_reset", {0x00, 0x01, 0x03}, 0x03},
                      ResetBitsCase{"enables_written_in_reset", {0x01, 0x07, 0x06}, 0x00},
                      ResetBitsCase{"back_into_reset_and_out", {0x01, 0x07, 0x00, 0x07}, 0x01},
                      ResetBitsCase{"only_three_bits", {0x01, 0xFF}, 0x07}),
    [](const ::testing::TestParamInfo<ResetBitsCase>& sequence) { return sequence.param.name; });

struct ActiveVoicesCase {
  uint8_t written;
  uint8_t reads;
};

class ActiveVoicesReadBack : public CardTest,
                             public ::testing::WithParamInterface<ActiveVoicesCase> {};

// The count less one in bits 4..0; bits 7..5 read as ones, whatever was written there.
TEST_P(ActiveVoicesReadBack, CountInTheLowBitsAndOnesAbove) {
  WriteByte(kActiveVoices, GetParam().written);
  EXPECT_EQ(ReadByte(kActiveVoicesRead), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Values, ActiveVoicesReadBack,
                         ::testing::Values(ActiveVoicesCase{0xC0 | 15, 0xEF},
                                           ActiveVoicesCase{0x0D, 0xED},
                                           ActiveVoicesCase{0xFF, 0xFF},
                                           ActiveVoicesCase{0x20, 0xE0}));

TEST_F(Reset, PowersOnWithTheActiveVoicesReadingFourteen) {
  EXPECT_EQ(ReadByte(kActiveVoicesRead), 0xED);
}

}  // namespace
