// Voice playback control: values, masks and port order of each operation.
#include <cctype>
#include <string>

#include "support/driver_fixture.h"

namespace {

using ::testing::ElementsAre;

using Voice = DriverTest;

// Shared by the frequency and volume tests; the volume cases leave the divisor at 0, as their test
// does not read it.
struct WordCase {
  uint16_t divisor;
  uint16_t argument;
  uint16_t written;
};

class Frequency : public DriverTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(Frequency, WritesTheQuotientByTheRateDivisor) {
  // Set directly instead of through GusReset, which would add its own traffic to the log.
  GusRateDivisor = GetParam().divisor;
  GusSetFrequency(0, GetParam().argument);
  EXPECT_THAT(bus_.log(),
              ElementsAre(Out8(0x322, 0), Out8(0x323, 0x01), Out16(0x324, GetParam().written)));
}

// The division drops the remainder: 22000 / 37 is 594.6 and gives 594, or 0x0252. An argument
// below the divisor gives 0, as 36 does with 37.
INSTANTIATE_TEST_SUITE_P(Values, Frequency,
                         ::testing::Values(WordCase{37, 22000, 0x0252}, WordCase{37, 36, 0},
                                           WordCase{37, 37, 1}, WordCase{592, 44100, 74},
                                           WordCase{18, 65535, 3640}));

class Volume : public DriverTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(Volume, WritesTheTwelveBitsIntoBits15To4) {
  GusSetVolume(1, GetParam().argument);
  EXPECT_THAT(bus_.log(),
              ElementsAre(Out8(0x322, 1), Out8(0x323, 0x09), Out16(0x324, GetParam().written)));
}

// The volume moves up four bits in a 16-bit word, so 0x0123 becomes 0x1230. 4096 would become
// 0x10000 and wraps to 0; it is not held at the maximum.
INSTANTIATE_TEST_SUITE_P(Values, Volume,
                         ::testing::Values(WordCase{0, 4095, 0xFFF0}, WordCase{0, 4096, 0x0000},
                                           WordCase{0, 0, 0x0000}, WordCase{0, 0x0123, 0x1230}));

// A card address and the two register words that carry it, used for writing and for reading back.
struct AddressCase {
  CardAddress address;
  uint16_t high;
  uint16_t low;
};

class AddressHalves : public DriverTest, public ::testing::WithParamInterface<AddressCase> {};

// The low half goes to the register after the one named, 0x05 here. No voice is selected by this
// call, so its caller must have done that.
TEST_P(AddressHalves, WriteAddressPutsHighHalfThenLowHalf) {
  const AddressCase& c = GetParam();
  GusWriteAddress(0x04, c.address);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x323, 0x04), Out16(0x324, c.high), Out8(0x323, 0x05),
                                      Out16(0x324, c.low)));
}

// The position comes from registers 0x0A and 0x0B, read as 0x8A and 0x8B. The script returns the
// high half first, so a swapped order would give a wrong address.
TEST_P(AddressHalves, VoicePositionReadsThemBack) {
  const AddressCase& c = GetParam();
  bus_.Script(0x324, {c.high, c.low});
  EXPECT_EQ(GusVoicePosition(0), c.address);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x322, 0), Out8(0x323, 0x8A), In16(0x324, c.high),
                                      Out8(0x323, 0x8B), In16(0x324, c.low)));
}

// The high word is address / 128, and the low word has the remaining seven bits at the top, from
// bit 9. 232216 is 1814 * 128 + 24, which gives 0x0716 and 24 * 512 = 0x3000.
INSTANTIATE_TEST_SUITE_P(Addresses, AddressHalves,
                         ::testing::Values(AddressCase{0, 0x0000, 0x0000},
                                           AddressCase{127, 0x0000, 0xFE00},
                                           AddressCase{128, 0x0001, 0x0000},
                                           AddressCase{232216, 0x0716, 0x3000},
                                           AddressCase{1048575, 0x1FFF, 0xFE00}));

TEST_F(Voice, PositionDropsTheBitsOutsideTheAddress) {
  // The same position as 0x0716 and 0x3000 with extra bits set: the top three of the high word and
  // the low nine of the low word must be masked away.
  bus_.Script(0x324, {0xE716, 0x31FF});
  EXPECT_EQ(GusVoicePosition(0), 232216u);
}

struct ControlCase {
  const char* what;
  void (*operation)(VoiceNumber);
  uint8_t read;
  uint8_t written;
};

class VoiceControl : public DriverTest, public ::testing::WithParamInterface<ControlCase> {};

// Voice Control is read as register 0x80 and written as 0x00, at the same data port, with one
// voice select for the pair.
TEST_P(VoiceControl, ReadsModifiesAndWritesOnce) {
  bus_.Script(0x325, {GetParam().read});
  GetParam().operation(3);
  EXPECT_THAT(bus_.log(),
              ElementsAre(Out8(0x322, 3), Out8(0x323, 0x80), In8(0x325, GetParam().read),
                          Out8(0x323, 0x00), Out8(0x325, GetParam().written)));
}

// Setting a mode keeps bits 0, 1 and 7 of what was read and adds the new mode: 0x8B keeps 0x83,
// and 0x10 makes it 0x93. The mode's own bits 0 and 1 are not filtered out, so 0x0B on 0x7C gives
// 0x0B, a stopped voice.
INSTANTIATE_TEST_SUITE_P(
    Operations, VoiceControl,
    ::testing::Values(ControlCase{"start clears the stop bits", GusStartVoice, 0x03, 0x00},
                      ControlCase{"mode 0 keeps the stop bits",
                                  [](VoiceNumber v) { GusSetVoiceMode(v, 0); }, 0x03, 0x03},
                      ControlCase{"stop keeps the loop bit", GusStopVoice, 0x08, 0x0B},
                      ControlCase{"mode keeps IRQ pending and stop, replaces the rest",
                                  [](VoiceNumber v) { GusSetVoiceMode(v, 0x10); }, 0x8B, 0x93},
                      ControlCase{"mode bits 0 and 1 stop the voice",
                                  [](VoiceNumber v) { GusSetVoiceMode(v, 0x0B); }, 0x7C, 0x0B}),
    [](const ::testing::TestParamInfo<ControlCase>& param) {
      // Case texts contain blanks and commas, which GoogleTest does not take in a test name.
      std::string name;
      for (const char* p = param.param.what; *p != 0; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(Voice, SetAddressesSelectsOnceAndWritesCurrentFirst) {
  // The arguments follow the order of the writes: 128 goes to the position at 0x0A and 0x0B, 127
  // to 0x02 and 0x03, and 232216 to 0x04 and 0x05. Each pair sends its high half first.
  GusSetVoiceAddresses(5, 128, 127, 232216);
  EXPECT_EQ(bus_.log(), Concat({{Out8(0x322, 5)},
                                Write16(0x0A, 0x0001),
                                Write16(0x0B, 0x0000),
                                Write16(0x02, 0x0000),
                                Write16(0x03, 0xFE00),
                                Write16(0x04, 0x0716),
                                Write16(0x05, 0x3000)}));
}

// 20 does not fit in four bits, so a mask or a limit in the driver would show up here.
TEST_F(Voice, PanIsWrittenUnchanged) {
  GusSetPan(2, 20);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x322, 2), Out8(0x323, 0x0C), Out8(0x325, 20)));
}

// The cache is shared by the different operations, so setting the volume also saves the select for
// the frequency that follows.
TEST_F(Voice, TwoOperationsOnOneVoiceSelectItOnce) {
  GusSetVolume(9, 100);
  GusSetFrequency(9, 1000);
  EXPECT_EQ(VoiceSelectWrites(), 1);
}

}  // namespace
