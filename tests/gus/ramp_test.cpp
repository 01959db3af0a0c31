// Volume ramp control: the Volume Control read-modify-write, the rate and
// range bytes, and the voice selection.
#include "support/driver_fixture.h"

namespace {

using ::testing::ElementsAre;

using Ramp = DriverTest;

// An operation on a voice's Volume Control, with the byte the card returns and the byte that must
// go back. The operation is a plain function pointer, so the lambdas that fix a mode must not
// capture.
struct ControlCase {
  const char* what;
  void (*operation)(VoiceNumber);
  uint8_t read;
  uint8_t written;
};

class RampControl : public DriverTest, public ::testing::WithParamInterface<ControlCase> {};

// The register is read at 0x8D and written at 0x0D: bit 7 of the number picks the reading side.
// The exact log also rules out a second read or write.
TEST_P(RampControl, ReadsModifiesAndWritesOnce) {
  bus_.Script(0x325, {GetParam().read});
  GetParam().operation(6);
  EXPECT_THAT(bus_.log(),
              ElementsAre(Out8(0x322, 6), Out8(0x323, 0x8D), In8(0x325, GetParam().read),
                          Out8(0x323, 0x0D), Out8(0x325, GetParam().written)));
}

// The mode replaces bits 3, 4 and 6, mask 0x58: 0xFF without them is 0xA7, and with 0x48 set it
// becomes 0xEF. Mode 0 on 0x3C leaves 0x24.
INSTANTIATE_TEST_SUITE_P(
    Operations, RampControl,
    ::testing::Values(ControlCase{"stop sets both stop bits", GusStopRamp, 0x28, 0x2B},
                      ControlCase{"start clears them", GusStartRamp, 0x2B, 0x28},
                      ControlCase{"mode replaces loop, bidirectional and direction only",
                                  [](VoiceNumber v) { GusSetRampMode(v, 0x48); }, 0xFF, 0xEF},
                      ControlCase{"mode 0 keeps roll-over and IRQ enable",
                                  [](VoiceNumber v) { GusSetRampMode(v, 0); }, 0x3C, 0x24}),
    [](const auto& param) { return std::to_string(param.index); });

struct RateCase {
  uint8_t scale;
  uint8_t increment;
  uint8_t written;
};

class RampRate : public DriverTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RampRate, PacksScaleAndIncrement) {
  GusSetRampRate(1, GetParam().scale, GetParam().increment);
  EXPECT_THAT(bus_.log(),
              ElementsAre(Out8(0x322, 1), Out8(0x323, 0x06), Out8(0x325, GetParam().written)));
}

// The byte is scale * 64 combined with the increment, and cut to eight bits. Scale 4 falls off the
// top, leaving 0x0A. An increment above 63 runs into the scale bits: 70 gives 0x46, the same byte
// as scale 1 with increment 6.
INSTANTIATE_TEST_SUITE_P(Values, RampRate,
                         ::testing::Values(RateCase{1, 10, 0x4A}, RateCase{4, 10, 0x0A},
                                           RateCase{0, 70, 0x46}, RateCase{1, 6, 0x46},
                                           RateCase{3, 63, 0xFF}));

TEST_F(Ramp, RangeWritesStartThenEndSelectingOnce) {
  // The start lies above the end here and the two are not swapped. Each is sent without its low
  // four bits: 4095 as 0xFF, 2048 as 0x80.
  GusSetRampRange(2, 4095, 2048);
  EXPECT_THAT(bus_.log(), ElementsAre(Out8(0x322, 2), Out8(0x323, 0x07), Out8(0x325, 0xFF),
                                      Out8(0x323, 0x08), Out8(0x325, 0x80)));
}

TEST_F(Ramp, RangeDropsTheLowFourBitsAndBitsAbove4095) {
  // 15 / 16 is 0, and 0x1230 / 16 is 0x123, of which the byte keeps 0x23.
  GusSetRampRange(2, 15, 0x1230);
  EXPECT_THAT(WithoutVoiceSelect(), ElementsAre(Out8(0x323, 0x07), Out8(0x325, 0x00),
                                                Out8(0x323, 0x08), Out8(0x325, 0x23)));
}

TEST_F(Ramp, AnotherVoiceInBetweenMakesTheNextOperationSelectAgain) {
  GusSetRampRate(4, 0, 1);
  GusSetRampRate(4, 0, 2);
  EXPECT_EQ(VoiceSelectWrites(), 1);
  GusSetRampRate(5, 0, 3);
  GusSetRampRate(4, 0, 4);
  // Selects of 4, 5 and 4 again: the cache remembers one voice, not each voice used.
  EXPECT_EQ(VoiceSelectWrites(), 3);
}

}  // namespace
