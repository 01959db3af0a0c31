// The card's register file and memory through the ISA bus: port decoding,
// the 16-bit data latch, read numbers, the global registers, IRQ Source and
// the DRAM sizes a driver measures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "card_fixture.h"
#include "emulator/gf1/gf1_register_table.h"
#include "emulator/machine_layer/pc_services.h"
#include "gus/gus.h"

using namespace gf1;

namespace {

using CardRegisters = CardTest;

// Answers 0x5A on every port nobody else claims.
class Background : public PortDevice {
 public:
  uint8_t Read8(uint16_t) override { return 0x5A; }
  void Write8(uint16_t, uint8_t) override {}
};

TEST_F(CardRegisters, ClaimsExactlyItsTwoRanges) {
  Background background;
  IsaBus bus;
  bus.Attach(0x000, 0xFFFF, &background);
  card_->AttachTo(bus);
  // The card's ports it does not model read 0xFF; the ports around its
  // ranges are not its own.
  for (int offset : {0x000, 0x00F, 0x100, 0x101, 0x10F}) {
    EXPECT_EQ(bus.In8(Port(static_cast<uint16_t>(offset))), 0xFF) << std::hex << offset;
  }
  for (int offset : {0x010, 0x0FF, 0x110}) {
    EXPECT_EQ(bus.In8(Port(static_cast<uint16_t>(offset))), 0x5A) << std::hex << offset;
  }
  EXPECT_EQ(bus.In8(static_cast<uint16_t>(kBase - 1)), 0x5A);
  bus.Out8(Port(0x103), 0x4C);
  EXPECT_EQ(bus.In8(Port(0x103)), 0x4C);  // Register Select reads back
  card_->DetachFrom(bus);
  EXPECT_EQ(bus.In8(Port(0x103)), 0x5A);
}

TEST_F(CardRegisters, NoCardOrAnotherBaseLeavesThePortsUnclaimed) {
  InsertCard(1024, 0x260);
  bus_.Out8(0x343, 0x4C);
  EXPECT_EQ(bus_.In8(0x343), 0xFF);
  bus_.Out8(0x363, 0x4C);
  EXPECT_EQ(bus_.In8(0x363), 0x4C);

  card_->DetachFrom(bus_);
  EXPECT_EQ(bus_.In8(0x363), 0xFF);
  EXPECT_EQ(bus_.In8(0x266), 0xFF);
}

// Each voice register through its write number and its read number.
struct VoiceRegCase {
  uint8_t reg;
  bool byteWide;
  uint16_t value;
};

class VoiceRegisterReadBack : public CardTest,
                              public ::testing::WithParamInterface<VoiceRegCase> {};

TEST_P(VoiceRegisterReadBack, ReadsAtWriteNumberPlus0x80) {
  const VoiceRegCase& c = GetParam();
  Voice(5);
  if (c.byteWide) {
    WriteByte(c.reg, static_cast<uint8_t>(c.value));
    EXPECT_EQ(ReadByte(static_cast<uint8_t>(c.reg + kReadOffset)), c.value);
  } else {
    WriteWord(c.reg, c.value);
    EXPECT_EQ(ReadWord(static_cast<uint8_t>(c.reg + kReadOffset)), c.value);
  }
  EXPECT_EQ(card_->VoiceRegister(5, c.reg), c.value);
  // Only the selected voice took it.
  EXPECT_NE(card_->VoiceRegister(4, c.reg), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    AllVoiceRegisters, VoiceRegisterReadBack,
    ::testing::Values(
        VoiceRegCase{kVoiceControl, true, 0x0B}, VoiceRegCase{kFrequencyControl, false, 0x0252},
        VoiceRegCase{kStartHigh, false, 0x1234}, VoiceRegCase{kStartLow, false, 0xAE00},
        VoiceRegCase{kEndHigh, false, 0x0FED}, VoiceRegCase{kEndLow, false, 0x5600},
        VoiceRegCase{kRampRate, true, 0x7F}, VoiceRegCase{kRampStart, true, 0x20},
        VoiceRegCase{kRampEnd, true, 0xE0}, VoiceRegCase{kCurrentVolume, false, 0xABC5},
        VoiceRegCase{kCurrentHigh, false, 0x1ABC}, VoiceRegCase{kCurrentLow, false, 0xD1A3},
        VoiceRegCase{kPan, true, 0x03}, VoiceRegCase{kVolumeControl, true, 0x23}));

TEST_F(CardRegisters, WordAccessIsOneAccessCarryingTheWholeRegister) {
  Voice(2);
  Select(kFrequencyControl);
  bus_.Out16(Port(0x104), 0xBEEF);
  EXPECT_EQ(card_->VoiceRegister(2, kFrequencyControl), 0xBEEF);
  Select(kFrequencyControl | kReadOffset);
  EXPECT_EQ(bus_.In16(Port(0x104)), 0xBEEF);
  // Byte halves: 0x104 the low byte, 0x105 the high byte; a low byte
  // written waits for the high one (card_two_byte_write_test.cpp).
  EXPECT_EQ(bus_.In8(Port(0x104)), 0xEF);
  EXPECT_EQ(bus_.In8(Port(0x105)), 0xBE);
  Select(kFrequencyControl);
  bus_.Out8(Port(0x104), 0x12);
  EXPECT_EQ(card_->VoiceRegister(2, kFrequencyControl), 0xBEEF);
  bus_.Out8(Port(0x105), 0x34);
  EXPECT_EQ(card_->VoiceRegister(2, kFrequencyControl), 0x3412);
}

TEST_F(CardRegisters, ByteRegistersLiveOnDataHigh) {
  Voice(1);
  // A word write gives an 8-bit register its high byte; a byte written to
  // data low does not reach it.
  WriteWord(kPan, 0x0C55);
  EXPECT_EQ(card_->VoiceRegister(1, kPan), 0x0C);
  Select(kPan);
  bus_.Out8(Port(0x104), 0x09);
  EXPECT_EQ(card_->VoiceRegister(1, kPan), 0x0C);
  EXPECT_EQ(ReadWord(kPan | kReadOffset), 0x0C00);
}

TEST_F(CardRegisters, VoiceSelectDecodesTheLowFiveBits) {
  for (int n : {0, 7, 31, 32, 45, 255}) {
    const auto number = static_cast<uint8_t>(n);
    Voice(number);
    EXPECT_EQ(card_->SelectedVoice(), number & 31) << int{number};
    WriteWord(kFrequencyControl, static_cast<uint16_t>(0x100 + number));
    EXPECT_EQ(card_->VoiceRegister(number & 31, kFrequencyControl), 0x100 + number);
  }
}

// Every 8-bit global register the table has the model keep holds what is
// written to it, so none of its rows lacks a place in the chip.
TEST_F(CardRegisters, EveryKeptByteGlobalOfTheTableHoldsItsWrite) {
  Run();
  for (const Register& r : kRegisters) {
    if (r.held != Held::kGlobal || !r.modelled || !IsWritten(r) || r.bits != 8) continue;
    // Reset keeps only its three bits, and they must keep the chip running.
    const uint8_t value = r.number == kReset ? 0x03 : 0xA5;
    WriteByte(r.number, value);
    EXPECT_EQ(card_->GlobalRegister(r.number), value) << r.name;
  }
}

TEST_F(CardRegisters, GlobalRegistersKeepTheirLastWrite) {
  const std::vector<std::pair<uint8_t, uint8_t>> writes = {
      {kActiveVoices, 0xCF}, {kDramDmaControl, 0x21},  {kDramAddressHigh, 0x5A},
      {kTimerControl, 0x08}, {kSamplingControl, 0x03}, {kReset, 0x01},
      {kReset, 0x07}};
  for (auto [reg, value] : writes) WriteByte(reg, value);
  for (auto [reg, value] : writes) {
    if (reg != kReset) {
      EXPECT_EQ(card_->GlobalRegister(reg), value) << std::hex << int{reg};
    }
  }
  EXPECT_EQ(card_->GlobalRegister(kReset), 0x07);
  WriteWord(kDramAddressLow, 0xA55A);
  EXPECT_EQ(card_->DramAddressLow(), 0xA55A);
  // The ones a driver reads back, at their read numbers.
  EXPECT_EQ(ReadByte(kActiveVoicesRead), 0xEF);  // bits 7..5 read as ones
  EXPECT_EQ(ReadByte(kDramDmaControl), 0x21);
  EXPECT_EQ(ReadByte(kSamplingControl), 0x03);
  EXPECT_EQ(ReadByte(kReset), 0x07);
}

struct VoiceCountCase {
  uint8_t written;
  int voices;
  uint32_t rate;
};

class ActiveVoiceCount : public CardTest, public ::testing::WithParamInterface<VoiceCountCase> {};

TEST_P(ActiveVoiceCount, SetsTheFrameRate) {
  WriteByte(kActiveVoices, GetParam().written);
  EXPECT_EQ(card_->ActiveVoices(), GetParam().voices);
  EXPECT_EQ(card_->FrameRateHz(), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ActiveVoiceCount,
    ::testing::Values(VoiceCountCase{0xC0 | 13, 14, 44100}, VoiceCountCase{0xC0 | 15, 16, 38587},
                      VoiceCountCase{0xC0 | 19, 20, 30870}, VoiceCountCase{0xC0 | 27, 28, 22050},
                      VoiceCountCase{0xC0 | 31, 32, 19293}, VoiceCountCase{0xFF, 32, 19293},
                      VoiceCountCase{0xC0 | 0, 14, 44100},  // below 14: 14
                      VoiceCountCase{0xC0 | 8, 14, 44100}));

TEST_F(CardRegisters, IrqSourceWithNothingPending) {
  EXPECT_EQ(ReadByte(kIrqSource), 0xE0);
  EXPECT_EQ(bus_.In8(Port(0x006)), 0x00);
}

TEST_F(CardRegisters, UnreadableRegistersReadAllOnes) {
  Voice(0);
  WriteByte(kVoiceControl, 0x00);
  EXPECT_EQ(ReadByte(kVoiceControl), 0xFF);  // a write number, not a read number
  EXPECT_EQ(ReadWord(0x7F), 0xFFFF);
}

// Memory: every size, the 20-bit wrap, and nothing above the fitted memory.
class DramSize : public CardTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DramSize, HoldsWhatIsFittedAndNothingAbove) {
  const uint32_t kb = GetParam();
  InsertCard(kb);
  const uint32_t top = kb * 1024;
  Poke(0, 0x11);
  Poke(top - 1, 0x22);
  EXPECT_EQ(Peek(0), 0x11);
  EXPECT_EQ(Peek(top - 1), 0x22);
  EXPECT_EQ(card_->DramByte(top - 1), 0x22);
  if (top < 0x100000) {
    Poke(top, 0x33);
    EXPECT_EQ(Peek(top), 0xFF);
    EXPECT_EQ(card_->DramByte(top), 0xFF);
    // No mirroring: the write above did not land at 0.
    EXPECT_EQ(Peek(0), 0x11);
  }
  // The driver's own measurement, GusMemorySize, through this bus.
  InstallPortBus(&bus_);
  GusBase = kBase;
  const uint16_t measured = GusMemorySize();
  InstallPortBus(nullptr);
  EXPECT_EQ(measured, kb);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DramSize, ::testing::Values(256U, 512U, 768U, 1024U));

TEST_F(CardRegisters, DramAddressDecodesTwentyBits) {
  // 0x44 holds bits 23..16; the card decodes 19..16, so 0x15_4321 is 0x5_4321.
  Poke(0x54321, 0x00);
  SetDramAddress(0x154321);
  bus_.Out8(Port(0x107), 0x77);
  EXPECT_EQ(card_->DramByte(0x54321), 0x77);
  EXPECT_EQ(card_->GlobalRegister(kDramAddressHigh), 0x15);
  EXPECT_EQ(Peek(0x54321), 0x77);
}

TEST_F(CardRegisters, RejectsAMemorySizeTheCardCannotHave) {
  EXPECT_THROW(Gf1Card(clock_, kBase, 300), std::invalid_argument);
  EXPECT_THROW(Gf1Card(clock_, kBase, 2048), std::invalid_argument);
}

}  // namespace
