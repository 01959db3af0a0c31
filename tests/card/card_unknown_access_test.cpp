// What the card model has nothing behind: a register number the card does
// not have, one it has and the model does not model, a port of its ranges
// it does not decode. Each is counted and reported as a line; an access the
// card knows gives neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "emulator/gf1/gf1_register_table.h"

using namespace gf1;

namespace {

class UnknownAccess : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    card_->SetUnknownListener(
        [this](const Gf1UnknownAccess& access) { lines_.push_back(Text(access)); });
  }
  // Each access written out as the tables below write it: "unknown register
  // 0x7f written", "unmodelled register 0x42 read", "undecoded port 0x0240 read".
  static std::string Text(const Gf1UnknownAccess& access) {
    const char* const kinds[] = {"unknown register", "unmodelled register", "undecoded port"};
    char text[48];
    std::snprintf(
        text, sizeof text,
        access.kind == Gf1UnknownAccess::Kind::kUndecodedPort ? "%s 0x%04x %s" : "%s 0x%02x %s",
        kinds[static_cast<int>(access.kind)], unsigned{access.number},
        access.written ? "written" : "read");
    return text;
  }
  std::vector<std::string> lines_;
};

// The card's registers, as its published register description and the
// emulators give them: voice registers written at 0x00..0x0D and read at
// 0x80..0x8D, Active Voices at 0x0E/0x8E, IRQ Source read at 0x8F, and the
// global registers 0x41..0x49, 0x4B, 0x4C (read: 0x41, 0x42, 0x45, 0x49,
// 0x4C; the model also reads back 0x43 and 0x44). Of these the model drops
// DMA start (0x42), the timer counts (0x46, 0x47), the sampling frequency
// (0x48) and the joystick trim (0x4B).
bool CardWrites(int reg) {
  return reg <= 0x0E || (reg >= 0x41 && reg <= 0x49) || reg == 0x4B || reg == 0x4C;
}
bool CardReads(int reg) {
  return (reg >= 0x80 && reg <= 0x8F) || reg == 0x41 || reg == 0x42 || reg == 0x43 || reg == 0x44 ||
         reg == 0x45 || reg == 0x49 || reg == 0x4C;
}
bool Unmodelled(int reg) {
  return reg == 0x42 || reg == 0x46 || reg == 0x47 || reg == 0x48 || reg == 0x4B;
}
// The voice registers are written at 0x00..0x0D and read at 0x80..0x8D. The
// 16-bit ones: frequency, the start, end and current addresses, the current
// volume, DMA start and the DRAM address's low half; the rest sit on the
// data latch's high half.
bool VoiceRegister(int reg) { return (reg & 0x7F) <= 0x0D; }
bool SixteenBit(int reg) {
  const int r = reg < 0x10 || (reg >= 0x80 && reg < 0x90) ? reg & 0x7F : reg;
  return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || r == 0x42 || r == 0x43;
}

std::string Line(const char* kind, int reg, const char* access) {
  char text[48];
  std::snprintf(text, sizeof text, "%s register 0x%02x %s", kind, reg, access);
  return text;
}

// Every number written and read, as bytes and as words: exactly the ones
// the card lacks (or the model drops) are reported, once an access.
TEST_F(UnknownAccess, EveryRegisterNumberIsReportedExactlyWhenTheCardLacksIt) {
  Run();
  std::vector<std::string> expected;
  Gf1UnknownRegisters counts;
  for (int reg = 0; reg <= 0xFF; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    // A value that leaves the chip running at 14 voices and holds no voice
    // or ramp running, whatever the register.
    const uint8_t value = reg == kActiveVoices ? 0xCD : 0x03;
    WriteByte(r, value);
    WriteWord(r, static_cast<uint16_t>(value << 8));
    (void)ReadByte(r);
    (void)ReadWord(r);
    if (!CardWrites(reg)) {
      expected.insert(expected.end(), 2, Line("unknown", reg, "written"));
      counts.writes += 2;
    } else if (Unmodelled(reg)) {
      expected.insert(expected.end(), 2, Line("unmodelled", reg, "written"));
      counts.unmodelled_writes += 2;
    }
    if (!CardReads(reg)) {
      expected.insert(expected.end(), 2, Line("unknown", reg, "read"));
      counts.reads += 2;
    } else if (reg == 0x42) {
      expected.insert(expected.end(), 2, Line("unmodelled", reg, "read"));
      counts.unmodelled_reads += 2;
    }
  }
  EXPECT_EQ(lines_, expected);
  EXPECT_EQ(card_->unknown_registers(), counts);
  EXPECT_EQ(card_->undecoded_ports(), Gf1Card::UndecodedPorts{});
}

// The model's register table (gf1_register_table.h), which its decode looks
// every access up in, against the list above, number by number.
TEST(RegisterTable, AgreesWithTheCardsRegistersAtEveryNumber) {
  for (int reg = 0; reg <= 0xFF; ++reg) {
    const Decode& written = kWrites[static_cast<size_t>(reg)];
    const Decode& read = kReads[static_cast<size_t>(reg)];
    SCOPED_TRACE(::testing::Message() << "register 0x" << std::hex << reg);
    EXPECT_EQ(written.reaches != Reaches::kNothing, CardWrites(reg));
    EXPECT_EQ(read.reaches != Reaches::kNothing, CardReads(reg));
    EXPECT_EQ(written.reaches == Reaches::kUnmodelled, CardWrites(reg) && Unmodelled(reg));
    EXPECT_EQ(read.reaches == Reaches::kUnmodelled, reg == 0x42);
    EXPECT_EQ(written.reaches == Reaches::kVoice, CardWrites(reg) && VoiceRegister(reg));
    EXPECT_EQ(read.reaches == Reaches::kVoice, CardReads(reg) && VoiceRegister(reg));
    if (CardWrites(reg)) {
      EXPECT_EQ(written.byte_wide(), !SixteenBit(reg));
    }
    if (CardReads(reg)) {
      EXPECT_EQ(read.byte_wide(), !SixteenBit(reg));
    }
  }
}

// Faults a driver makes, one access each, and what they give.
enum class Access {
  kWriteByte,
  kWriteWord,
  kWriteDataLow,
  kReadByte,
  kReadWord,
  kPortWrite,
  kPortRead
};

struct FaultCase {
  const char* name;
  Access access;
  uint16_t number;  // the register, or the port's offset from the base
  std::string line;
  Gf1UnknownRegisters registers;
  Gf1Card::UndecodedPorts ports;
};

class DriverFault : public UnknownAccess, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DriverFault, GivesOneLineAndOneCount) {
  const FaultCase& c = GetParam();
  Voice(3);
  WriteWord(kFrequencyControl, 0x0400);
  const auto reg = static_cast<uint8_t>(c.number);
  switch (c.access) {
    case Access::kWriteByte: WriteByte(reg, 0x12); break;
    case Access::kWriteWord: WriteWord(reg, 0x1234); break;
    case Access::kWriteDataLow:
      Select(reg);
      bus_.Out8(Port(0x104), 0x12);
      break;
    // What cannot be read reads as all ones.
    case Access::kReadByte: EXPECT_EQ(ReadByte(reg), 0xFF); break;
    case Access::kReadWord: EXPECT_EQ(ReadWord(reg), 0xFFFF); break;
    case Access::kPortWrite: bus_.Out8(Port(c.number), 0x0B); break;
    case Access::kPortRead: EXPECT_EQ(bus_.In8(Port(c.number)), 0xFF); break;
  }
  EXPECT_EQ(lines_, std::vector<std::string>{c.line});
  EXPECT_EQ(card_->unknown_registers(), c.registers);
  EXPECT_EQ(card_->undecoded_ports(), c.ports);
  // The access reached no register: the voice's own is as it was.
  EXPECT_EQ(card_->VoiceRegister(3, kFrequencyControl), 0x0400);
}

constexpr Gf1UnknownRegisters kOneWrite{.writes = 1};
constexpr Gf1UnknownRegisters kOneRead{.reads = 1};

// One case a line or two, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, DriverFault,
    ::testing::Values(
        FaultCase{"register_0x7f_byte", Access::kWriteByte, 0x7F, "unknown register 0x7f written", kOneWrite, {}},
        FaultCase{"register_0x7f_word", Access::kWriteWord, 0x7F, "unknown register 0x7f written", kOneWrite, {}},
        FaultCase{"register_0x7f_data_low", Access::kWriteDataLow, 0x7F, "unknown register 0x7f written",
                  kOneWrite, {}},
        // A voice register written at its read number.
        FaultCase{"write_at_read_number", Access::kWriteWord, 0x81, "unknown register 0x81 written", kOneWrite, {}},
        // A voice register read at its write number (the 0x80 forgotten).
        FaultCase{"read_at_write_number", Access::kReadWord, kFrequencyControl, "unknown register 0x01 read",
                  kOneRead, {}},
        FaultCase{"read_undefined_0x50", Access::kReadByte, 0x50, "unknown register 0x50 read", kOneRead, {}},
        // Write-only on the card.
        FaultCase{"read_timer_count", Access::kReadByte, kTimer1Count, "unknown register 0x46 read", kOneRead, {}},
        FaultCase{"timer_count_written", Access::kWriteByte, kTimer1Count, "unmodelled register 0x46 written",
                  {.unmodelled_writes = 1}, {}},
        FaultCase{"dma_start_read", Access::kReadWord, kDmaStartAddress, "unmodelled register 0x42 read",
                  {.unmodelled_reads = 1}, {}},
        FaultCase{"mix_control_port_written", Access::kPortWrite, 0x000, "undecoded port 0x0240 written", {},
                  {.writes = 1}},
        FaultCase{"irq_status_port_written", Access::kPortWrite, 0x006, "undecoded port 0x0246 written", {},
                  {.writes = 1}},
        FaultCase{"last_port_read", Access::kPortRead, 0x10F, "undecoded port 0x034f read", {}, {.reads = 1}},
        // One off from the driver's DRAM Data port.
        FaultCase{"port_0x106_read", Access::kPortRead, 0x106, "undecoded port 0x0346 read", {}, {.reads = 1}}),
    [](const ::testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });
// clang-format on

// What the driver does, through every port the card decodes: nothing to report.
TEST_F(UnknownAccess, TheDecodedPortsGiveNothing) {
  Run();
  (void)bus_.In8(Port(0x006));
  Voice(7);
  EXPECT_EQ(bus_.In8(Port(0x102)), 7);
  Select(kCurrentVolume | kReadOffset);
  EXPECT_EQ(bus_.In8(Port(0x103)), kCurrentVolume | kReadOffset);
  (void)bus_.In8(Port(0x104));
  (void)bus_.In8(Port(0x105));
  (void)bus_.In16(Port(0x104));
  Poke(0x1234, 0x56);
  EXPECT_EQ(Peek(0x1234), 0x56);
  Select(kCurrentVolume);
  bus_.Out8(Port(0x104), 0x00);
  bus_.Out8(Port(0x105), 0x80);
  bus_.Out16(Port(0x104), 0x8000);
  EXPECT_EQ(lines_, std::vector<std::string>{});
  EXPECT_EQ(card_->unknown_registers(), Gf1UnknownRegisters{});
  EXPECT_EQ(card_->undecoded_ports(), Gf1Card::UndecodedPorts{});
}

// A word access to a port other than Data Low is two byte accesses, each
// counted; every port of both ranges but the decoded ones is reported.
TEST_F(UnknownAccess, EveryUndecodedPortOfBothRanges) {
  const std::set<int> decoded_reads = {0x006, 0x102, 0x103, 0x104, 0x105, 0x107};
  const std::set<int> decoded_writes = {0x102, 0x103, 0x104, 0x105, 0x107};
  std::vector<std::string> expected;
  Gf1Card::UndecodedPorts counts;
  char text[40];
  for (int range : {0x000, 0x100}) {
    for (int offset = range; offset <= range + 0x00F; ++offset) {
      const uint16_t port = Port(static_cast<uint16_t>(offset));
      if (decoded_reads.count(offset) == 0) {
        (void)bus_.In8(port);
        std::snprintf(text, sizeof text, "undecoded port 0x%04x read", unsigned{port});
        expected.emplace_back(text);
        ++counts.reads;
      }
      if (decoded_writes.count(offset) == 0) {
        bus_.Out8(port, 0x00);
        std::snprintf(text, sizeof text, "undecoded port 0x%04x written", unsigned{port});
        expected.emplace_back(text);
        ++counts.writes;
      }
    }
  }
  bus_.Out16(Port(0x000), 0x0000);
  counts.writes += 2;
  expected.emplace_back("undecoded port 0x0240 written");
  expected.emplace_back("undecoded port 0x0241 written");
  EXPECT_EQ(lines_, expected);
  EXPECT_EQ(card_->undecoded_ports(), counts);
}

// The counts need no listener.
using UnknownAccessCounts = CardTest;

TEST_F(UnknownAccessCounts, NeedNoListener) {
  WriteByte(0x7F, 0x00);
  (void)ReadByte(0x7F);
  (void)bus_.In8(Port(0x000));
  EXPECT_EQ(card_->unknown_registers(), (Gf1UnknownRegisters{.writes = 1, .reads = 1}));
  EXPECT_EQ(card_->undecoded_ports(), (Gf1Card::UndecodedPorts{.reads = 1}));
}

}  // namespace
