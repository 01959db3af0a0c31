// The emulated clock: BIOS ticks, waits that advance time exactly, and the
// card rendering slice by slice while the program waits; the real-speed
// clock leaving out stopped time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/clock.h"
#include "emulator/pc/bios_ticks.h"
#include "emulator/pc/emulated_pc.h"

namespace {

struct TickCase {
  uint64_t ns;
  uint32_t ticks;
};

class BiosTicks : public testing::TestWithParam<TickCase> {};

TEST_P(BiosTicks, FollowThePitRate) { EXPECT_EQ(BiosTicksAt(GetParam().ns), GetParam().ticks); }

// 1,193,182 / 65,536 = 18.20651... ticks a second.
INSTANTIATE_TEST_SUITE_P(Times, BiosTicks,
                         testing::Values(TickCase{0, 0}, TickCase{54'925'000, 0},
                                         TickCase{54'926'000, 1}, TickCase{1'000'000'000, 18},
                                         TickCase{11'000'000'000, 200},
                                         TickCase{3'600'000'000'000, 65543},
                                         // The BIOS day is 0x1800B0 ticks, 86,399.85 s: then
                                         // the count starts again.
                                         TickCase{86'399'000'000'000, 1573024},
                                         TickCase{86'400'000'000'000, 2},
                                         TickCase{86'401'000'000'000, 20}));

TEST(Delay, AdvancesTheClockByExactlyTheWaitAndTicksFollow) {
  PcConfig config;
  config.card.reset();
  EmulatedPc pc(config);
  std::vector<uint16_t> seen;
  PcHooks hooks;
  hooks.on_delay = [&](uint16_t ms) { seen.push_back(ms); };
  const InstalledHooks installed(pc, std::move(hooks));

  pc.Delay(0);
  EXPECT_EQ(pc.clock().NowNs(), 0u);
  pc.Delay(4000);
  pc.Delay(7);
  pc.Delay(11000);
  EXPECT_EQ(pc.clock().NowNs(), 15'007'000'000u);
  EXPECT_EQ(pc.TickCount(), 273u);  // 15.007 s * 18.2065
  EXPECT_EQ(seen, (std::vector<uint16_t>{0, 4000, 7, 11000}));
}

// Records when (in emulated time) the card handed over audio.
class TimedSink : public AudioSink {
 public:
  explicit TimedSink(const Clock& clock) : clock_(clock) {}
  void Write(const int16_t*, size_t frames) override {
    times_.push_back(clock_.NowNs());
    frames_ += frames;
  }
  std::vector<uint64_t> times_;
  size_t frames_ = 0;

 private:
  const Clock& clock_;
};

TEST(Delay, LetsTheCardRenderAsTimePasses) {
  EmulatedPc pc;  // default card: 1 MiB at 0x220
  ASSERT_NE(pc.card(), nullptr);
  TimedSink sink(pc.clock());
  pc.card()->AddSink(&sink);

  pc.Delay(1000);

  EXPECT_EQ(pc.card()->frames_rendered(), pc.card()->FrameRateHz());
  // The output came out during the wait, not in one piece at its end.
  ASSERT_GT(sink.times_.size(), 20u);
  EXPECT_LT(sink.times_.front(), 100'000'000u);
  for (size_t i = 1; i < sink.times_.size(); ++i) {
    EXPECT_LE(sink.times_[i] - sink.times_[i - 1], 2 * EmulatedPc::kDelaySliceNs);
  }
  pc.card()->Flush();
  EXPECT_NEAR(static_cast<double>(sink.frames_), 44100.0, 10.0);
}

TEST(Delay, ARequestedStopEndsTheWaitWithItsCode) {
  PcConfig config;
  config.card.reset();
  EmulatedPc pc(config);
  PcHooks hooks;
  hooks.on_delay = [&](uint16_t) { pc.RequestStop(143); };
  const InstalledHooks installed(pc, std::move(hooks));
  try {
    pc.Delay(500);
    FAIL() << "the wait did not stop";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 143);
  }
  EXPECT_LT(pc.clock().NowNs(), 500'000'000u);
  // Port accesses stop too, keeping the first code.
  pc.RequestStop(255);
  EXPECT_THROW(pc.bus().Out8(0x3C8, 0), ProgramExit);
  try {
    (void)pc.bus().In8(0x3C8);
    ADD_FAILURE() << "a port read after the stop went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 143);
  }
}

TEST(Delay, RealTimeSleepsForTheWait) {
  PcConfig config;
  config.card.reset();
  config.real_time = true;
  EmulatedPc pc(config);
  const uint64_t start = pc.clock().NowNs();
  pc.Delay(30);
  const uint64_t waited = pc.clock().NowNs() - start;
  EXPECT_GE(waited, 30'000'000u);
}

// Time left out as stopped never takes the real-speed clock back, even when
// more is left out than has passed; the clock then stands until it is due.
TEST(RealClockStops, NeverGoBack) {
  StopAccount stops;
  RealClock clock(&stops);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t before = clock.NowNs();
  stops.stopped_ns += 1'000'000'000;
  EXPECT_GE(clock.NowNs(), before);
  EXPECT_LT(clock.NowNs(), before + 1'000'000);
  stops.stopped_ns -= 1'000'000'000;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(clock.NowNs(), before + 5'000'000);
}

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Between a continue and the watcher counting the stop, the clock stands
// at the watcher's last look: a reading then must not jump by the time
// stopped, which the clock would keep as its latest and stand on.
TEST(RealClockStops, StandAtTheLastLookUntilTheStopIsCounted) {
  StopAccount stops;
  RealClock clock(&stops);
  stops.seen_ns = SteadyNs();
  const uint64_t at_look = clock.NowNs();
  // Stopped for 200 ms or more and continued; the watcher has not looked yet.
  const uint64_t stop_began = SteadyNs();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(clock.NowNs(), at_look + StopAccount::kLookNs);
  // It counts the stop as long as it was, and looks. A reading that jumped
  // by the stop would stand 200 ms on; half that leaves room for a busy
  // machine's delays between these lines.
  stops.stopped_ns += SteadyNs() - stop_began;
  stops.seen_ns = SteadyNs();
  const uint64_t counted = clock.NowNs();
  EXPECT_LT(counted, at_look + 100'000'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stops.seen_ns = SteadyNs();
  EXPECT_GE(clock.NowNs(), at_look + 9'000'000) << "the clock goes on from where it stood";
}

// The stop watcher's looks, with made-up times (ms) as a starved machine
// gives them: each look comes after a wait for a continue, and took one or
// not; a stop whose continue comes while the watcher is not waiting is
// taken at the next look. However late the looks, the clock (at most
// kLookNs past the last look, less the time counted as stopped) never gives
// the time stopped, and the stop is counted.
struct Look {
  uint64_t ms;
  bool continued = false;
};

struct LooksCase {
  const char* name;
  std::vector<std::pair<uint64_t, uint64_t>> stops;  // from, to (ms)
  std::vector<Look> looks;                           // after the first, at 1000 ms
};

void PrintTo(const LooksCase& c, std::ostream* os) { *os << c.name; }

class StopLooksOnABusyMachine : public testing::TestWithParam<LooksCase> {};

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPeriodNs = 5 * kMs;

TEST_P(StopLooksOnABusyMachine, NeverGiveTheTimeStopped) {
  const LooksCase& c = GetParam();
  StopAccount stops;
  stops.seen_ns = 1000 * kMs;
  StopLooks looks(stops, kPeriodNs);
  // What the real-speed clock would say at t, against the run's time then.
  auto check_at = [&](uint64_t t, const char* when) {
    uint64_t truly_stopped = 0;
    for (auto [from, to] : c.stops) {
      if (to * kMs <= t) truly_stopped += (to - from) * kMs;
    }
    const uint64_t clock = std::min(t, stops.seen_ns.load() + StopAccount::kLookNs);
    EXPECT_LE(clock - std::min(clock, stops.stopped_ns.load()),
              t - truly_stopped + StopAccount::kLookNs)
        << when << " the look at " << t / kMs << " ms";
  };
  for (const Look& look : c.looks) {
    check_at(look.ms * kMs, "before");
    looks.Look(look.ms * kMs, look.continued);
    check_at(look.ms * kMs, "after");
  }
  uint64_t stopped_ns = 0;
  for (auto [from, to] : c.stops) stopped_ns += (to - from) * kMs;
  EXPECT_GE(stops.stopped_ns.load() + kPeriodNs * c.stops.size(), stopped_ns)
      << "a stop was not counted in full";
  // The clock goes on: it stands at most one look behind.
  ASSERT_GE(c.looks.size(), 2u);
  EXPECT_GE(stops.seen_ns.load(), c.looks[c.looks.size() - 2].ms * kMs);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StopLooksOnABusyMachine,
    testing::Values(
        LooksCase{"starved_with_no_stop", {}, {{1100}, {1200}, {1300}, {1304}, {1450}, {1600}}},
        LooksCase{"stopped_in_a_wait_and_continued_before_the_next",
                  {{1007, 4007}},
                  {{1005}, {4008, true}, {4013}, {4018}}},
        // The stop cut the wait short: its continue is taken a look later.
        LooksCase{"stopped_in_a_wait", {{1007, 4007}}, {{1005}, {4008}, {4009, true}, {4014}}},
        // The look before the stop came late, and its gap was held.
        LooksCase{
            "stopped_after_a_late_look", {{1101, 4101}}, {{1100}, {4102}, {4103, true}, {4108}}},
        LooksCase{"stopped_after_late_looks_in_a_row",
                  {{1301, 4301}},
                  {{1100}, {1200}, {1300}, {4302}, {4303, true}, {4308}}},
        LooksCase{
            "continue_taken_late", {{1006, 4006}}, {{1005}, {4007}, {4300, true}, {4400}, {4405}}},
        LooksCase{"two_stops_with_late_looks_between",
                  {{1006, 2006}, {2201, 3201}},
                  {{1005}, {2007}, {2008, true}, {2100}, {2200}, {3202}, {3203, true}, {3208}}}),
    [](const testing::TestParamInfo<LooksCase>& c) { return std::string(c.param.name); });

}  // namespace
