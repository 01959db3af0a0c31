// Card registers and memory: the exact port sequences of the memory
// operations, the settle delay and the selected-voice cache.
#include "gus/dram_access.h"
#include "support/driver_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Registers = DriverTest;

// The 0xFF is what the recording bus returns for a port without a script.
TEST_F(Registers, DelayIsSevenReadsOfPort300AndNoWrites) {
  GusDelay();
  EXPECT_EQ(bus_.log(), std::vector<PortAccess>(7, In8(0x300, 0xFF)));
}

// A card address as it is split over two registers: the low 16 bits go to 0x43 as a word, the rest
// to 0x44 as a byte.
struct PokeCase {
  CardAddress address;
  uint16_t low;
  uint8_t high;
};

class PokeAddress : public DriverTest, public ::testing::WithParamInterface<PokeCase> {};

// No Voice Select appears in the log: memory access does not depend on the selected voice and
// leaves the cache alone.
TEST_P(PokeAddress, SetsTheWholeAddressThenWritesTheByte) {
  const PokeCase& c = GetParam();
  GusPoke(c.address, 0x5A);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x323, 0x43), Out16(0x324, c.low), Out8(0x323, 0x44),
                                      Out8(0x325, c.high), Out8(0x327, 0x5A)));
}

// 0x38B17 splits into 0x8B17 and 0x03. 0xFFFFF is the last byte of 1 MB, and 0x40000 has nothing
// in its low half, which is still written.
INSTANTIATE_TEST_SUITE_P(Addresses, PokeAddress,
                         ::testing::Values(PokeCase{0x00000, 0x0000, 0x00},
                                           PokeCase{0x00100, 0x0100, 0x00},
                                           PokeCase{0x40000, 0x0000, 0x04},
                                           PokeCase{0xFFFFF, 0xFFFF, 0x0F},
                                           PokeCase{0x38B17, 0x8B17, 0x03}));

TEST_F(Registers, PeekReadsTheAddressedByte) {
  bus_.Script(0x327, {0x9C});
  EXPECT_EQ(GusPeek(0x12345), 0x9C);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x323, 0x43), Out16(0x324, 0x2345), Out8(0x323, 0x44),
                                      Out8(0x325, 0x01), In8(0x327, 0x9C)));
}

// The second byte resends the low 16 bits alone, so both bytes must lie in one 64 KB block; a word
// starting at an address ending in 0xFFFF would need a new value in register 0x44.
TEST_F(Registers, Poke16WritesLowByteThenHighByteAtTheNextAddressSettingRegister44Once) {
  GusPoke16(0x2FFFE, 0xBEEF);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x323, 0x43), Out16(0x324, 0xFFFE), Out8(0x323, 0x44),
                                      Out8(0x325, 0x02), Out8(0x327, 0xEF), Out8(0x323, 0x43),
                                      Out16(0x324, 0xFFFF), Out8(0x327, 0xBE)));
}

TEST_F(Registers, Peek16TakesTheFirstByteAsLowHalf) {
  // Scripted bytes are handed out in order, one per read: 0x34 becomes the low half, 0x12 the high
  // half.
  bus_.Script(0x327, {0x34, 0x12});
  EXPECT_EQ(GusPeek16(0x1000), 0x1234);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x323, 0x43), Out16(0x324, 0x1000), Out8(0x323, 0x44),
                                      Out8(0x325, 0x00), In8(0x327, 0x34), Out8(0x323, 0x43),
                                      Out16(0x324, 0x1001), In8(0x327, 0x12)));
}

// 16-bit registers take their value at 0x324 in a single access, and 8-bit ones at 0x325, so the
// caller has to choose the function that fits the register's width.
TEST_F(Registers, VoiceWordIsOneSixteenBitWriteToDataLow) {
  GusWriteVoiceWord(2, 0x09, 0xABC0);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x322, 2), Out8(0x323, 0x09), Out16(0x324, 0xABC0)));
}

TEST_F(Registers, VoiceByteGoesToDataHigh) {
  GusWriteVoiceByte(4, 0x0C, 0x07);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x322, 4), Out8(0x323, 0x0C), Out8(0x325, 0x07)));
}

struct CacheCase {
  const char* what;
  std::vector<VoiceNumber> voices;
  std::vector<uint16_t> selects;  // what reaches Voice Select, in order
};

class VoiceSelectCache : public DriverTest, public ::testing::WithParamInterface<CacheCase> {};

// Register and value are the same in each call, so the log can differ between cases only in its
// voice selects.
TEST_P(VoiceSelectCache, WritesVoiceSelectOnlyWhenTheVoiceChanges) {
  for (VoiceNumber v : GetParam().voices) GusWriteVoiceByte(v, 0x0C, 0);
  std::vector<uint16_t> selects;
  for (const PortAccess& a : bus_.log()) {
    if (a.port == 0x322) selects.push_back(a.value);
  }
  EXPECT_EQ(selects, GetParam().selects);
}

// The first case needs the cache to start with a number no voice has; starting at 0 would skip the
// select for voice 0 and send the write to whatever voice the card has selected.
INSTANTIATE_TEST_SUITE_P(Sequences, VoiceSelectCache,
                         ::testing::Values(CacheCase{"first access selects even voice 0", {0}, {0}},
                                           CacheCase{"same voice twice selects once", {0, 0}, {0}},
                                           CacheCase{
                                               "3 5 3 selects three times", {3, 5, 3}, {3, 5, 3}}),
                         [](const auto& param) { return std::to_string(param.index); });

// After the reset the card does stand at voice 31, yet the driver must not rely on it: 255 matches
// no voice, so the next access selects again.
TEST_F(Registers, ResetEmptiesTheCacheSoEvenVoice31IsSelectedAgain) {
  GusWriteVoiceByte(31, 0x0C, 0);
  GusReset(16);  // its stop loop leaves voice 31 on the card
  EXPECT_EQ(GusSelectedVoice, 255);
  // Drops the 32 selects of the reset's stop loop, so the count below covers the last write alone.
  bus_.Clear();
  GusWriteVoiceByte(31, 0x0C, 0);
  EXPECT_EQ(VoiceSelectWrites(), 1);
}

}  // namespace
