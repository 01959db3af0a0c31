// The PC's hooks: called at their moments while installed, and every one of
// them gone once the scope that installed them is left, however it is left.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emulator/pc/emulated_pc.h"
#include "support/pc_event_print.h"

namespace {

// How often each hook was called, and the values it was called with.
struct Calls {
  std::vector<uint16_t> delays;
  int wait_slices = 0;
  std::vector<PcEvent> events;
  int screen_changes = 0;

  int total() const {
    return static_cast<int>(delays.size()) + wait_slices + static_cast<int>(events.size()) +
           screen_changes;
  }
};

PcHooks Counting(Calls& calls) {
  PcHooks hooks;
  hooks.on_delay = [&calls](uint16_t ms) { calls.delays.push_back(ms); };
  hooks.on_wait_slice = [&calls] { ++calls.wait_slices; };
  hooks.on_event = [&calls](const PcEvent& event) { calls.events.push_back(event); };
  hooks.on_screen_change = [&calls] { ++calls.screen_changes; };
  return hooks;
}

// One moment of each hook: a wait of two slices, an event, a screen change.
void EveryMoment(EmulatedPc& pc) {
  pc.Delay(2 * EmulatedPc::kDelaySliceNs / 1'000'000);
  pc.ReportEvent(pc_event::Line{"Hej"});
  pc.WriteCell('A', 0x07);
}

PcConfig NoCard() {
  PcConfig config;
  config.card.reset();
  return config;
}

TEST(Hooks, EachIsCalledAtItsMomentWhileInstalled) {
  EmulatedPc pc(NoCard());
  Calls calls;
  const InstalledHooks installed(pc, Counting(calls));
  EveryMoment(pc);
  EXPECT_EQ(calls.delays, std::vector<uint16_t>{20});
  EXPECT_EQ(calls.wait_slices, 2);
  EXPECT_EQ(calls.events, std::vector<PcEvent>{pc_event::Line{"Hej"}});
  EXPECT_EQ(calls.screen_changes, 1);
}

// Every way the program changes what the screen shows tells the hook, so a
// window or terminal view never misses a frame (a mode set tells it twice:
// once more for the DAC's reset).
struct ChangeCase {
  const char* name;
  uint8_t mode;  // the screen the change is made on
  void (*change)(EmulatedPc& pc);
};

class ScreenChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ScreenChange, CallsTheHook) {
  EmulatedPc pc(NoCard());
  pc.SetVideoMode(GetParam().mode, true);
  Calls calls;
  const InstalledHooks installed(pc, Counting(calls));
  GetParam().change(pc);
  EXPECT_GE(calls.screen_changes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ScreenChange,
    testing::Values(ChangeCase{"mode_set", 3, [](EmulatedPc& pc) { pc.SetVideoMode(0x13, false); }},
                    ChangeCase{"cell", 3, [](EmulatedPc& pc) { pc.WriteCell('A', 0x1E); }},
                    ChangeCase{"scroll", 3,
                               [](EmulatedPc& pc) { pc.ScrollUp(1, 0x07, 0, 0, 24, 79); }},
                    ChangeCase{"pixel", 0x13, [](EmulatedPc& pc) { pc.FrameBufferWrite(100, 15); }},
                    ChangeCase{"fill", 0x13, [](EmulatedPc& pc) { pc.FrameBufferFill(4); }},
                    ChangeCase{"dac_entry", 0x13,
                               [](EmulatedPc& pc) {
                                 pc.bus().Out8(0x3C8, 7);
                                 for (int v : {10, 20, 30})
                                   pc.bus().Out8(0x3C9, static_cast<uint8_t>(v));
                               }}),
    [](const auto& param) { return std::string(param.param.name); });

struct LeaveCase {
  const char* name;
  // What happens inside the scope; it may throw.
  void (*inside)(EmulatedPc& pc);
};

class LeavingTheScope : public testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingTheScope, ClearsEveryHook) {
  EmulatedPc pc(NoCard());
  Calls calls;
  try {
    const InstalledHooks installed(pc, Counting(calls));
    GetParam().inside(pc);
  } catch (const std::runtime_error&) {
  }
  const int before = calls.total();
  EveryMoment(pc);
  EXPECT_EQ(calls.total(), before) << "a hook was called after its scope";
  // The PC takes a new set afterwards.
  Calls again;
  const InstalledHooks installed(pc, Counting(again));
  EveryMoment(pc);
  EXPECT_EQ(again.total(), 5);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheScope,
                         testing::Values(LeaveCase{"by_return",
                                                   [](EmulatedPc& pc) { EveryMoment(pc); }},
                                         LeaveCase{"by_exception",
                                                   [](EmulatedPc& pc) {
                                                     EveryMoment(pc);
                                                     throw std::runtime_error("out of the scope");
                                                   }}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Hooks, ASecondSetIsRefusedWhileOneIsInstalled) {
  EmulatedPc pc(NoCard());
  Calls first;
  Calls second;
  const InstalledHooks installed(pc, Counting(first));
  EXPECT_THROW({ const InstalledHooks refused(pc, Counting(second)); }, std::logic_error);
  EveryMoment(pc);
  EXPECT_EQ(first.total(), 5) << "the first set stays installed";
  EXPECT_EQ(second.total(), 0);
}

}  // namespace
