// A 16-bit register written as two bytes: the low byte at base+0x104 waits
// in the data latch, and the register takes its whole new value when the
// high byte arrives at base+0x105, so it never holds half of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card_fixture.h"

using namespace gf1;

namespace {

struct WordRegisterCase {
  std::string name;
  uint8_t reg;
  uint16_t before;
  uint16_t after;
};

class TwoByteWrite : public CardTest, public ::testing::WithParamInterface<WordRegisterCase> {
 protected:
  uint16_t Held(uint8_t reg) {
    return reg == kDramAddressLow ? card_->DramAddressLow() : card_->VoiceRegister(4, reg);
  }
};

TEST_P(TwoByteWrite, TakesEffectOnceAtTheHighByte) {
  const WordRegisterCase& c = GetParam();
  Voice(4);
  WriteWord(c.reg, c.before);
  ASSERT_EQ(Held(c.reg), c.before);
  Select(c.reg);
  bus_.Out8(Port(0x104), static_cast<uint8_t>(c.after & 0xFF));
  EXPECT_EQ(Held(c.reg), c.before) << "the low byte alone changed the register";
  bus_.Out8(Port(0x105), static_cast<uint8_t>(c.after >> 8));
  EXPECT_EQ(Held(c.reg), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, TwoByteWrite,
    ::testing::Values(WordRegisterCase{"frequency", kFrequencyControl, 0x0400, 0x1BFE},
                      WordRegisterCase{"start_high", kStartHigh, 0x0020, 0x1246},
                      WordRegisterCase{"end_low", kEndLow, 0x1200, 0xFE00},
                      WordRegisterCase{"volume", kCurrentVolume, 0xFFF0, 0x0A50},
                      WordRegisterCase{"current_high", kCurrentHigh, 0x0020, 0x0246},
                      WordRegisterCase{"current_low", kCurrentLow, 0x81FF, 0x7E01},
                      WordRegisterCase{"dram_address_low", kDramAddressLow, 0x00FF, 0xFF00}),
    [](const ::testing::TestParamInfo<WordRegisterCase>& c) { return c.param.name; });

// A high byte alone writes the register with the latch's low half: the last
// low byte written, by a byte or a word, to whichever register.
TEST_F(CardTest, AHighByteAloneTakesTheLatchsLowByte) {
  Voice(0);
  WriteWord(kFrequencyControl, 0xBEEF);
  Select(kCurrentVolume);
  bus_.Out8(Port(0x105), 0x12);
  EXPECT_EQ(card_->VoiceRegister(0, kCurrentVolume), 0x12EF);
  Select(kStartLow);
  bus_.Out8(Port(0x104), 0x80);
  Select(kEndLow);
  bus_.Out8(Port(0x105), 0x34);
  EXPECT_EQ(card_->VoiceRegister(0, kEndLow), 0x3480);
  EXPECT_EQ(card_->VoiceRegister(0, kStartLow), 0x0000);  // never written
}

// A voice whose current address is rewritten a byte at a time, with time
// passing between the bytes, as when a driver is interrupted: it stands at
// the old address until the high byte, then at the new one, and never
// sounds the address half of each would give (0x0046 in Current High:
// 0x2300, which holds a loud sample).
TEST_F(CardTest, AVoiceAddressWrittenInTwoBytesNeverJumps) {
  Poke(0x1000, 0x10);   // the old address: +16, 4096 in the mix
  Poke(0x12300, 0xF0);  // the new one: -16
  Poke(0x2300, 0x7F);   // half of each: +127
  Listen();
  UseVoices(14);
  Run();
  Voice(0);
  WriteByte(kVoiceControl, kVcStopped | kVcStop);
  WriteAddress(kStartHigh, 0x1000);
  WriteAddress(kEndHigh, 0x20000);
  WriteAddress(kCurrentHigh, 0x1000);
  WriteWord(kCurrentVolume, 0xFFF0);
  WriteByte(kPan, 0);
  RunForSeconds(0.05);
  EXPECT_NEAR(sink_.left(sink_.frames() - 1), 4096, 4);

  Select(kCurrentHigh);
  bus_.Out8(Port(0x104), 0x46);
  RunForSeconds(0.05);
  EXPECT_EQ(ReadPosition(), 0x1000U);
  EXPECT_NEAR(sink_.left(sink_.frames() - 1), 4096, 4);
  Select(kCurrentHigh);
  bus_.Out8(Port(0x105), 0x02);
  EXPECT_EQ(ReadPosition(), 0x12300U);
  RunForSeconds(0.05);
  EXPECT_NEAR(sink_.left(sink_.frames() - 1), -4096, 4);
  // The converter rings a little at the step; the loud sample never sounds.
  int loudest = 0;
  for (size_t k = 0; k < sink_.frames(); ++k)
    loudest = std::max(loudest, std::abs(int{sink_.left(k)}));
  EXPECT_LT(loudest, 6000);
}

}  // namespace
