// The program run on the emulated PC from start to exit: exit codes, the
// start screen the console inherits, Ctrl-Break during the picture, a stop,
// the card's output flushed and the PC taken out of the machine layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "emulator/pc/run_program.h"
#include "machine/machine.h"
#include "support/pc_event_print.h"
#include "support/program_state.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class CountingSink : public AudioSink {
 public:
  void Write(const int16_t*, size_t frames) override { frames_ += frames; }
  size_t frames_ = 0;
};

class RunProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    SetProgramEnvironment({});
  }
  // Runs the program on the PC with these hooks, keeping its events.
  uint8_t Run(EmulatedPc& pc, PcHooks hooks = {}) {
    hooks.on_event = [this](const PcEvent& event) { events_.push_back(event); };
    const InstalledHooks installed(pc, std::move(hooks));
    return RunProgram(pc);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const PcEvent& e : events_) {
      if (const auto* line = std::get_if<pc_event::Line>(&e)) lines.push_back(line->text);
    }
    return lines;
  }
  std::vector<PcEvent> events_;
};

TEST_F(RunProgramTest, TheWholeShowEndsWithCodeZeroAndTheCardsOutputFlushed) {
  EmulatedPc pc;
  CountingSink sink;
  pc.card()->AddSink(&sink);

  EXPECT_EQ(Run(pc), 0);

  EXPECT_EQ(pc.exit_code(), 0);
  EXPECT_TRUE(pc.vectors_restored());
  EXPECT_EQ(pc.VideoMode(), 3);
  EXPECT_TRUE(pc.last_graphics_frame().has_value());
  EXPECT_THAT(events_, testing::Contains(PcEvent{pc_event::VideoMode{0x13}}));
  EXPECT_EQ(events_.back(), PcEvent{pc_event::Exit{0}});
  // Every millisecond waited came out of the card, the resampler's tail too.
  const double seconds = static_cast<double>(pc.clock().NowNs()) / 1e9;
  EXPECT_GE(seconds, 15.0);
  EXPECT_NEAR(static_cast<double>(sink.frames_), seconds * 44100.0, 5.0);
}

TEST_F(RunProgramTest, WithoutACardOneLineAndCodeZero) {
  PcConfig config;
  config.card.reset();
  EmulatedPc pc(config);
  EXPECT_EQ(Run(pc), 0);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_THAT(Lines()[0], HasSubstr("GUS"));
  EXPECT_EQ(pc.clock().NowNs(), 0u) << "nothing waits without a card";
}

TEST_F(RunProgramTest, CtrlBreakDuringThePictureEndsAfterTheNextLineWith255) {
  EmulatedPc pc;
  PcHooks hooks;
  hooks.on_delay = [&](uint16_t ms) {
    if (ms == 11000) pc.PressCtrlBreak();
  };
  EXPECT_EQ(Run(pc, std::move(hooks)), 255);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Hejr"));
  EXPECT_EQ(lines.back(), "^C");
  EXPECT_TRUE(pc.vectors_restored());
}

TEST_F(RunProgramTest, AStopEndsTheRunAtOnceWithItsCode) {
  EmulatedPc pc;
  PcHooks hooks;
  hooks.on_delay = [&](uint16_t ms) {
    if (ms == 11000) pc.RequestStop(129);
  };
  EXPECT_EQ(Run(pc, std::move(hooks)), 129);
  EXPECT_FALSE(pc.exit_code().has_value()) << "the program never reached its exit";
  EXPECT_EQ(pc.VideoMode(), 0x13);
}

TEST_F(RunProgramTest, TheConsoleTakesTheAttributeUnderTheCursorWithoutBlink) {
  PcConfig config;
  config.card.reset();
  config.fill_attribute = 0x9E;
  config.cursor_row = 12;
  config.cursor_column = 40;
  EmulatedPc pc(config);
  EXPECT_EQ(Run(pc), 0);
  // The screen was cleared in the taken attribute and the line written in it.
  EXPECT_EQ(pc.vga().Cell(0, 0), 0x1E20);
  EXPECT_EQ(pc.vga().Cell(24, 79), 0x1E20);
  EXPECT_EQ(pc.vga().Cell(0, 2) >> 8, 0x1E);
}

TEST_F(RunProgramTest, StartingInGraphicsTheConsoleSetsTextModeQuietly) {
  PcConfig config;
  config.card.reset();
  config.video_mode = 0x13;
  EmulatedPc pc(config);
  EXPECT_EQ(Run(pc), 0);
  EXPECT_EQ(pc.VideoMode(), 3);
  for (const PcEvent& e : events_) EXPECT_FALSE(std::holds_alternative<pc_event::VideoMode>(e));
}

using RunProgramDeathTest = RunProgramTest;

TEST_F(RunProgramDeathTest, ThePcIsTakenOutOfTheMachineLayerAfterwards) {
  PcConfig config;
  config.card.reset();
  EmulatedPc pc(config);
  Run(pc);
  EXPECT_DEATH((void)BiosGetVideoMode(), "no emulated PC installed");
  EXPECT_DEATH((void)InByte(0x3C8), "no port bus installed");
}

}  // namespace
