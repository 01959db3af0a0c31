// Probe and reset, port access by port access, against the recording bus.
#include "support/driver_fixture.h"

namespace {

class Discovery : public DriverTest {
 protected:
  static std::vector<PortAccess> Delays(int count) {
    return std::vector<PortAccess>(7 * count, In8(0x300, 0xFF));
  }
  static std::vector<PortAccess> At(uint16_t base, std::vector<PortAccess> accesses) {
    for (PortAccess& a : accesses) {
      if (a.port != 0x300) a.port = static_cast<uint16_t>(a.port - kBase + base);
    }
    return accesses;
  }
  // The opening of every probe and reset: reset held, then running.
  static std::vector<PortAccess> ResetAndRun() {
    return Concat({Write8(0x4C, 0x00), Delays(2), Write8(0x4C, 0x01), Delays(2)});
  }
  static std::vector<PortAccess> DramAddress(CardAddress a) {
    return Concat({Write16(0x43, static_cast<uint16_t>(a & 0xFFFF)),
                   Write8(0x44, static_cast<uint8_t>(a >> 16))});
  }
  static std::vector<PortAccess> Poke(CardAddress a, uint8_t v) {
    return Concat({DramAddress(a), {Out8(Port(0x107), v)}});
  }
  static std::vector<PortAccess> Peek(CardAddress a, uint8_t v) {
    return Concat({DramAddress(a), {In8(Port(0x107), v)}});
  }
  // Everything a reset sends the card, whatever the count: held in reset
  // and let run; DMA, timers and sampling off; Active Voices; IRQ Status and
  // the pending interrupts read; every voice and ramp stopped; the
  // interrupts read again; output and interrupts on.
  static std::vector<PortAccess> ResetTraffic(uint8_t activeVoicesRegister) {
    const auto acknowledge = Concat({Read8(0x41, 0xFF), Read8(0x49, 0xFF), Read8(0x8F, 0xFF)});
    std::vector<PortAccess> stopEveryVoice;
    for (uint8_t v = 0; v < 32; ++v) {
      stopEveryVoice.push_back(Out8(Port(0x102), v));
      for (const PortAccess& a : Concat({Write8(0x00, 3), Write8(0x0D, 3)}))
        stopEveryVoice.push_back(a);
    }
    return Concat({ResetAndRun(),
                   Write8(0x41, 0),
                   Write8(0x45, 0),
                   Write8(0x49, 0),
                   Write8(0x0E, activeVoicesRegister),
                   {In8(Port(0x006), 0xFF)},
                   acknowledge,
                   stopEveryVoice,
                   acknowledge,
                   Write8(0x4C, 0x07)});
  }
};

TEST_F(Discovery, ProbeThatReadsBackTheFirstPatternFindsTheCard) {
  GusBase = 0;
  bus_.Script(0x347, {0xAA});
  EXPECT_TRUE(GusProbe(0x240));
  EXPECT_EQ(GusBase, 0x240);
  EXPECT_EQ(bus_.log(),
            At(0x240, Concat({ResetAndRun(), Poke(0, 0xAA), Poke(0x100, 0x55), Peek(0, 0xAA)})));
}

TEST_F(Discovery, ProbeThatReadsTheLastWriteLeavesTheBaseAsItWas) {
  GusBase = 0x260;
  bus_.Script(0x327, {0x55});  // a port that echoes its last write
  EXPECT_FALSE(GusProbe(0x220));
  EXPECT_EQ(GusBase, 0x260);
}

struct ResetCase {
  uint8_t count;
  uint8_t activeVoicesRegister;
  uint16_t divisor;
};

class ResetCount : public Discovery, public ::testing::WithParamInterface<ResetCase> {};

// Every count makes the same traffic but for Active Voices, and empties the
// selected-voice cache.
TEST_P(ResetCount, MakesTheResetTrafficAndSetsActiveVoicesAndTheDivisor) {
  const ResetCase& c = GetParam();
  GusSelectedVoice = 7;
  GusReset(c.count);
  EXPECT_EQ(bus_.log(), ResetTraffic(c.activeVoicesRegister));
  EXPECT_EQ(GusActiveVoices, c.count);
  EXPECT_EQ(GusRateDivisor, c.divisor);
  EXPECT_EQ(GusSelectedVoice, 255);
}

// A count of 0 writes 0xFF, which the card reads as 32 voices: the divisor
// stays usable at the 32-voice entry.
INSTANTIATE_TEST_SUITE_P(Counts, ResetCount,
                         ::testing::Values(ResetCase{16, 0xCF, 37}, ResetCase{14, 0xCD, 43},
                                           ResetCase{32, 0xDF, 18}, ResetCase{1, 0xC0, 592},
                                           ResetCase{0, 0xFF, 18}),
                         [](const ::testing::TestParamInfo<ResetCase>& param) {
                           return std::to_string(param.param.count) + "_voices";
                         });

}  // namespace
