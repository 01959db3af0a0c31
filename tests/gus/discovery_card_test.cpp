// Card discovery and reset against the emulated GF1 card: which ports are
// probed for each ULTRASND value, the memory size, and the reset's effect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/clock.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/isa_bus.h"
#include "emulator/machine_layer/pc_services.h"
#include "gus/dram_access.h"
#include "gus/gus.h"
#include "support/forwarding_bus.h"
#include "support/program_state.h"

namespace {

// Passes every access on to the ISA bus and notes each probe and reset:
// the Reset register written with 0 at some base.
class ProbeWatch : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  // Base ports in the order seen, one for each reset held. A probe and a reset open with the same
  // write, so the two look alike here: a found card's port appears once for its probe and once
  // more for the GusReset after it.
  std::vector<uint16_t> resets;

  // Follows the two steps of a register write: the number goes to base + 0x103, the value to base
  // + 0x105. The match needs both at the same base, so a value meant for another register is not
  // taken for a reset.
  void Out8(uint16_t port, uint8_t value) override {
    // The mask leaves the middle digit free, so this holds for the select port of any base: 0x313
    // for 0x210, 0x343 for 0x240.
    const bool registerSelect = (port & 0xF0F) == 0x303;
    if (registerSelect) {
      // Selecting another register forgets the reset selection, since the next value then belongs
      // to that register.
      selected_reset_ = value == 0x4C ? port : 0;
    } else if (selected_reset_ != 0 && port == selected_reset_ + 2 && value == 0x00) {
      // Back from select port to base: 0x343 - 0x103 = 0x240. The later write of 1, which lets the
      // card run, does not match, so a reset is noted once.
      resets.push_back(static_cast<uint16_t>(selected_reset_ - 0x103));
    }
    // Forwarded whatever was noted, so the emulated card sees the full traffic and can answer the
    // probe.
    ForwardingBus::Out8(port, value);
  }

 private:
  // The select port at which register 0x4C was last chosen, or 0 when another register is
  // selected.
  uint16_t selected_reset_ = 0;
};

// Puts the driver on an emulated ISA bus with the watch in between. No card is plugged in until a
// test calls InsertCard, and ULTRASND starts out absent. Members are destroyed in reverse order,
// so the card goes before the bus and the clock it was given.
class CardDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    InstallPortBus(&watch_);
    SetEnvironment(std::nullopt);
  }
  void TearDown() override {
    // The watch dies with the fixture, so the driver must not keep a pointer to it.
    InstallPortBus(nullptr);
    SetProgramEnvironment({});
  }

  // To be called before GusDetect; without it the probes meet an empty bus.
  void InsertCard(uint16_t base, uint32_t memoryKb = 1024) {
    card_ = std::make_unique<Gf1Card>(clock_, base, memoryKb);
    card_->AttachTo(bus_);
  }
  // nullopt leaves the variable out, while an empty string still adds "ULTRASND=" with nothing
  // after it. Two other variables come first, so the lookup has to search past them.
  static void SetEnvironment(const std::optional<std::string>& ultrasnd) {
    std::vector<std::string> entries = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
    if (ultrasnd) entries.push_back("ULTRASND=" + *ultrasnd);
    // These point into the strings of entries, which must stay unchanged until the block is built;
    // the null pointer ends the list.
    std::vector<const char*> pointers;
    for (const auto& e : entries) pointers.push_back(e.c_str());
    pointers.push_back(nullptr);
    SetProgramEnvironment(BuildEnvironmentBlock(pointers.data()));
  }

  VirtualClock clock_;
  IsaBus bus_;
  ProbeWatch watch_{bus_};
  std::unique_ptr<Gf1Card> card_;
};

// One value of ULTRASND, the port the card really sits at, and the probes expected until it is
// found.
struct DetectCase {
  const char* what;
  std::optional<std::string> ultrasnd;
  uint16_t card;
  std::vector<uint16_t> probes;  // in order; a found card's reset follows
};

class DetectPorts : public CardDiscovery, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectPorts, ProbesInOrderAndFindsTheCard) {
  const DetectCase& c = GetParam();
  SetEnvironment(c.ultrasnd);
  InsertCard(c.card);
  // Detection stops at the first port that answers, so the expected list ends at the card's port,
  // given twice: by its probe and by the reset.
  GusDetect();
  std::vector<uint16_t> expected = c.probes;
  expected.push_back(c.card);  // GusReset(16) at the found port
  EXPECT_EQ(watch_.resets, expected);
  EXPECT_TRUE(GusPresent);
  EXPECT_EQ(GusBase, c.card);
}

// With no usable value, 0x220 is tried first and then the scan starts at 0x210, so 0x220 is probed
// twice when the card is elsewhere. In the cut case, 18 blanks and "240" make 21 characters; 20 of
// them leave "24", which is too short for a port. The refused values with the card at 0x220 expect
// that single probe, which shows that 0x270, 0x215 or 0x200 was not tried.
INSTANTIATE_TEST_SUITE_P(
    Ultrasnd, DetectPorts,
    ::testing::Values(
        DetectCase{"absent: 0x220, then the scan",
                   std::nullopt,
                   0x240,
                   {0x220, 0x210, 0x220, 0x230, 0x240}},
        DetectCase{"the named port alone", "240,3,3,5,5", 0x240, {0x240}},
        DetectCase{"the lowest port", "210", 0x210, {0x210}},
        DetectCase{"the highest port", "260", 0x260, {0x260}},
        DetectCase{"a named port without a card falls back", "240", 0x220, {0x240, 0x220}},
        DetectCase{"leading blanks are removed", "   250", 0x250, {0x250}},
        DetectCase{"the copy is cut to 20 before blanks go",
                   std::string(18, ' ') + "240",
                   0x240,
                   {0x220, 0x210, 0x220, 0x230, 0x240}},
        DetectCase{"above 0x260", "270", 0x220, {0x220}},
        DetectCase{"not on a 0x10 step", "215", 0x220, {0x220}},
        DetectCase{"below 0x210", "200", 0x220, {0x220}},
        DetectCase{"two digits", "22", 0x220, {0x220}},
        DetectCase{"not hexadecimal", "x220", 0x220, {0x220}},
        DetectCase{
            "a letter past f is no digit", "21g", 0x240, {0x220, 0x210, 0x220, 0x230, 0x240}},
        DetectCase{"a tab is not a blank", "\t240", 0x220, {0x220}},
        DetectCase{"only blanks", std::string(25, ' '), 0x230, {0x220, 0x210, 0x220, 0x230}},
        DetectCase{"empty", "", 0x230, {0x220, 0x210, 0x220, 0x230}}),
    [](const ::testing::TestParamInfo<DetectCase>& param) {
      // GoogleTest takes only letters, digits and underscores in a name, so blanks, commas and
      // colons are replaced.
      std::string name;
      for (const char* p = param.param.what; *p != 0; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Any byte but a hexadecimal digit, in any of the three places of a port
// that would otherwise be taken, makes the value refused: no probe of it.
TEST_F(CardDiscovery, AnythingButAHexDigitInThePortIsRefused) {
  for (int place = 0; place < 3; ++place) {
    // Starts at 1, since a zero byte would end the environment string early. Digits and the
    // letters a to f in both cases are skipped below.
    for (int c = 1; c < 256; ++c) {
      if (std::isxdigit(c)) continue;
      std::string value = "210";
      value[static_cast<size_t>(place)] = static_cast<char>(c);
      SetEnvironment(value);
      ResetProgramState();
      watch_.resets.clear();
      GusDetect();
      // No card is inserted, so the search runs to its end: 0x220, then the six ports from 0x210
      // to 0x260. An accepted "210" would add a probe in front and make eight.
      ASSERT_EQ(watch_.resets.size(), 7u)
          << "ULTRASND byte 0x" << std::hex << c << " in place " << place;
    }
  }
}

TEST_F(CardDiscovery, NoCardAnywhereProbesEightTimesAndChangesNothingElse) {
  SetEnvironment("240");
  GusActiveVoices = 99;  // no reset may write it
  GusDetect();
  // The named port, the default 0x220, then the whole scan. 0x240 and 0x220 come up again because
  // the scan does not skip ports already tried.
  EXPECT_EQ(watch_.resets,
            (std::vector<uint16_t>{0x240, 0x220, 0x210, 0x220, 0x230, 0x240, 0x250, 0x260}));
  EXPECT_FALSE(GusPresent);
  EXPECT_EQ(GusBase, 0);
  EXPECT_EQ(GusMemoryKb, 0);
  EXPECT_EQ(GusActiveVoices, 99);
  // Built from the length, not from a closing NUL. The text is kept even though no card was found.
  EXPECT_EQ(std::string(GusEnvText.text, GusEnvText.text + GusEnvText.length), "240");
}

class MemorySize : public CardDiscovery, public ::testing::WithParamInterface<uint32_t> {};

// ULTRASND is absent, so the default probe at 0x220 finds the card at once and the measured size
// is what differs between the cases.
TEST_P(MemorySize, IsMeasuredByWhereWritesStopSticking) {
  InsertCard(0x220, GetParam());
  GusDetect();
  EXPECT_EQ(GusMemoryKb, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemorySize, ::testing::Values(256u, 512u, 768u, 1024u));

TEST_F(CardDiscovery, DetectLeavesTheCardRunningWithSixteenVoicesAllStopped) {
  InsertCard(0x220);
  GusDetect();
  EXPECT_EQ(card_->GlobalRegister(0x4C), 0x07);
  EXPECT_EQ(card_->ActiveVoices(), 16);
  // 9,878,400 / 16 gives 617,400 voice slots a second; over 16 voices that is 38,587 frames, and /
  // 1024 gives 37.
  EXPECT_EQ(GusRateDivisor, 37);
  // All 32 voices are checked, not just the 16 active ones. Bits 0 and 1 are the stop bits, in the
  // voice's control register 0x00 as in its ramp's 0x0D.
  for (int v = 0; v < 32; ++v) {
    EXPECT_EQ(card_->VoiceRegister(v, 0x00) & 0x03, 0x03) << "voice " << v;
    EXPECT_EQ(card_->VoiceRegister(v, 0x0D) & 0x03, 0x03) << "voice " << v;
  }
  // The probe's patterns stay in card memory.
  EXPECT_EQ(card_->DramByte(0), 0xAA);
  // The second pattern goes to another address, so a port that merely echoes its last write gives
  // 0x55 where 0xAA is expected.
  EXPECT_EQ(card_->DramByte(0x100), 0x55);
}

struct CountCase {
  uint8_t count;
  uint8_t reg;
  int voices;  // as the card takes it: at least 14
};

class ResetOnCard : public CardDiscovery, public ::testing::WithParamInterface<CountCase> {};

// GusDetect has already reset the card to 16 voices, so each case shows a later reset replacing
// that count.
TEST_P(ResetOnCard, SetsTheCardsVoiceCount) {
  InsertCard(0x220);
  GusDetect();
  GusReset(GetParam().count);
  EXPECT_EQ(card_->GlobalRegister(0x0E), GetParam().reg);
  EXPECT_EQ(card_->ActiveVoices(), GetParam().voices);
  // The driver keeps the count as asked: 1 stays 1 here though the card runs 14 voices.
  EXPECT_EQ(GusActiveVoices, GetParam().count);
}

// The register is 0xC0 with count - 1 in the low bits: 16 gives 0xCF. A count of 0 wraps to 0xFF,
// whose low five bits are 31, so the card runs 32 voices.
INSTANTIATE_TEST_SUITE_P(Counts, ResetOnCard,
                         ::testing::Values(CountCase{16, 0xCF, 16}, CountCase{14, 0xCD, 14},
                                           CountCase{32, 0xDF, 32}, CountCase{1, 0xC0, 14},
                                           CountCase{0, 0xFF, 32}));

TEST_F(CardDiscovery, WordsGoLowByteFirstAndStayInTheirBlock) {
  InsertCard(0x220);
  GusDetect();
  // The last word of a 64 KB block: its high byte lands at 0x1FFFF, still inside.
  GusPoke16(0x1FFFE, 0xBEEF);
  EXPECT_EQ(card_->DramByte(0x1FFFE), 0xEF);
  EXPECT_EQ(card_->DramByte(0x1FFFF), 0xBE);
  // Written as single bytes and read as a word, so the reading order is checked apart from
  // GusPoke16.
  GusPoke(0x30000, 0x12);
  GusPoke(0x30001, 0x34);
  EXPECT_EQ(GusPeek16(0x30000), 0x3412);
}

}  // namespace
