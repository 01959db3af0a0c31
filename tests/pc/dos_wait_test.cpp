// The DOS program's wait (platform/dos/busy_wait.cpp, compiled for the
// host) against the emulated PC's BIOS tick and timer counter, each read
// costing emulated time as a pass of the loop costs the CPU: with the tick
// running (and the CPU's speed changing), held still from the start, and
// stopping between two waits or inside one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "emulator/pc/emulated_pc.h"
#include "machine/machine.h"
#include "platform/dos/timer_counter.h"

namespace {

// What a pass of the loop (one tick-count read) costs at the start, and a
// counter read.
constexpr uint64_t kPassNs = 1'000;
constexpr uint64_t kCounterReadNs = 3'000;
constexpr uint64_t kTickNs = 54'925'494;  // 65,536 periods of 1,193,182 Hz
constexpr double kTolerance = 0.002;

EmulatedPc* g_pc = nullptr;
// The CPU's present speed: what a pass costs now.
uint64_t g_pass_ns = kPassNs;
// Set: the counter reads as this, standing still (no PC timer either).
bool g_counter_still = false;
// Non-zero: the tick is held once the clock has reached this.
uint64_t g_hold_at_ns = 0;
uint64_t g_counter_reads = 0;

void Spend(uint64_t ns) { g_pc->clock().WaitUntil(g_pc->clock().NowNs() + ns); }

class DosWait : public testing::Test {
 protected:
  void Start(bool tick_held) {
    PcConfig config;
    config.card.reset();
    config.tick_held = tick_held;
    pc_ = std::make_unique<EmulatedPc>(config);
    g_pc = pc_.get();
    g_pass_ns = kPassNs;
    g_counter_still = false;
    g_hold_at_ns = 0;
    g_counter_reads = 0;
    Spend(kTickNs / 3);  // start between two tick edges
  }
  void TearDown() override { g_pc = nullptr; }

  uint64_t Now() const { return pc_->clock().NowNs(); }

  // Emulated ns the wait took.
  uint64_t Timed(int ms) {
    const uint64_t start = Now();
    DelayMilliseconds(static_cast<uint16_t>(ms));
    return Now() - start;
  }

  std::unique_ptr<EmulatedPc> pc_;
};

void ExpectNear(uint64_t ns, uint64_t wanted_ns, double tolerance, const char* what) {
  EXPECT_NEAR(static_cast<double>(ns), static_cast<double>(wanted_ns),
              tolerance * static_cast<double>(wanted_ns))
      << what;
}

TEST_F(DosWait, FollowsARunningTick) {
  Start(false);
  const uint64_t before = Now();
  DelayCalibrate();
  EXPECT_LE(Now() - before, 2 * kTickNs + 1'000'000)
      << "the calibration: to an edge, then one tick";
  for (const int ms : {0, 7, 40, 100, 4000, 11000}) {
    ExpectNear(Timed(ms), static_cast<uint64_t>(ms) * 1'000'000, kTolerance,
               "a wait with the tick running");
  }
}

// The tick never moves: the calibration gives up after its time-out and the
// waits are the counted loop at the rate the counter measured.
TEST_F(DosWait, HeldTickTimesOutAndWaitsByTheCounter) {
  Start(true);
  const uint64_t before = Now();
  DelayCalibrate();
  const uint64_t calibration = Now() - before;
  EXPECT_GE(calibration, 4 * kTickNs) << "the time-out: four ticks of the counter";
  EXPECT_LE(calibration, 4 * kTickNs + 10'000'000) << "the time-out: four ticks of the counter";
  for (const int ms : {7, 100, 4000, 11000}) {
    ExpectNear(Timed(ms), static_cast<uint64_t>(ms) * 1'000'000, kTolerance,
               "a wait with the tick held");
  }
}

// The tick stops after the calibration: the wait that finds it stuck ends
// after its time-out about as long as asked, and later waits never look.
TEST_F(DosWait, TickStoppingDuringARunIsGivenUp) {
  Start(false);
  DelayCalibrate();
  pc_->HoldTick(true);
  ExpectNear(Timed(4000), 4'000'000'000, kTolerance, "the wait that found the tick stuck");
  g_counter_reads = 0;
  ExpectNear(Timed(11000), 11'000'000'000, kTolerance, "a later wait");
  EXPECT_EQ(g_counter_reads, 0u) << "a later wait went back to the stuck tick";
  pc_->HoldTick(false);
  ExpectNear(Timed(100), 100'000'000, kTolerance,
             "a wait once the tick runs again (the counted loop)");
}

// The CPU gets faster or slower after the calibration (an emulator's cycles
// changed): the waits that follow the tick keep their lengths.
class DosWaitSpeed : public DosWait, public testing::WithParamInterface<uint64_t> {};

TEST_P(DosWaitSpeed, WaitsFollowingTheTickKeepTheirLength) {
  Start(false);
  DelayCalibrate();
  g_pass_ns = GetParam();
  for (const int ms : {4000, 11000, 120}) {
    ExpectNear(Timed(ms), static_cast<uint64_t>(ms) * 1'000'000, kTolerance,
               "a wait after the speed changed");
  }
}

INSTANTIATE_TEST_SUITE_P(PassNs, DosWaitSpeed, testing::Values(250, 4'000));

// The tick stops in the middle of a wait, on a CPU that has become slower
// since the calibration: while the whole tick after the wait's first edge is
// measured (the wait starts on an edge), or later among the whole ticks.
// The wait still ends about as long as asked, at the rate the counter
// measured, and later waits no longer read the counter.
class DosWaitStop : public DosWait, public testing::WithParamInterface<uint64_t> {};

TEST_P(DosWaitStop, ATickStoppingInsideAWaitIsGivenUp) {
  Start(false);
  DelayCalibrate();
  g_pass_ns = 2 * kPassNs;
  g_hold_at_ns = Now() + GetParam();
  ExpectNear(Timed(4000), 4'000'000'000, kTolerance, "the wait the tick stopped in");
  g_counter_reads = 0;
  ExpectNear(Timed(11000), 11'000'000'000, kTolerance, "a later wait");
  EXPECT_EQ(g_counter_reads, 0u) << "a later wait went back to the stuck tick";
}

INSTANTIATE_TEST_SUITE_P(StopAfterNs, DosWaitStop, testing::Values(80'000'000, 2'000'000'000));

// Neither the tick nor the counter moves (not a PC): the calibration still
// ends, after its still readings, and so do the waits.
TEST_F(DosWait, NoTimerAtAllStillEnds) {
  Start(true);
  g_counter_still = true;
  const uint64_t before = Now();
  DelayCalibrate();
  EXPECT_LE(Now() - before, 10'000'000'000u) << "the calibration with no timer";
  const uint64_t wait = Timed(55);
  EXPECT_GT(wait, 0u);
  EXPECT_LE(wait, 10'000'000'000u) << "a wait with no timer";
}

}  // namespace

// The machine layer's time sources, for busy_wait.cpp.
uint32_t BiosTickCount() {
  Spend(g_pass_ns);
  if (g_hold_at_ns != 0 && g_pc->clock().NowNs() >= g_hold_at_ns) g_pc->HoldTick(true);
  return g_pc->TickCount();
}

uint16_t TimerCounter() {
  Spend(kCounterReadNs);
  ++g_counter_reads;
  return g_counter_still ? 0x1234 : g_pc->TimerCounter0();
}
