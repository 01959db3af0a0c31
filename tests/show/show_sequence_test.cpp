// The whole show in virtual time: what the screen holds at each stage, the
// order of its steps, the card's silence after the speech, the no-card run
// and the ports it leaves alone, a Ctrl-Break during start-up and during the
// hold, and the display mode found at start.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "emulator/gf1/audio_sink.h"
#include "emulator/trace_log.h"
#include "gus/gus.h"
#include "machine/machine.h"
#include "show_fixture.h"

namespace {

using ::testing::ElementsAre;

using Show = ShowOnEmulatedPc;

const PcEvent kWelcomeEvent =
    pc_event::Line{" V\u00e4lkomna ska ni vara till Kvillerbo nummer 1! "};
const PcEvent kIntroEvent =
    pc_event::Line{" Idag ska vi tr\u00e4ffa en som \u00e4r ny i klassen. "};
const PcEvent kGoodbyeEvent =
    pc_event::Line{" Det var allt f\u00f6r idag. Vi ses snart igen kanske. Hejr\u00e5! "};
const PcEvent kNoCardEvent =
    pc_event::Line{" Du l\u00e4r ju ska ha ett GUS om du ska k\u00f6ra de h\u00e4ra.. "};
// The other events the runs' lists are made of.
const PcEvent kClear = pc_event::Clear{};
const PcEvent kEmptyLine = pc_event::Line{""};
const PcEvent kGraphics = pc_event::VideoMode{0x13};
const PcEvent kTextMode3 = pc_event::TextMode{3};
const PcEvent kGreetingWait = pc_event::Wait{4000};
const PcEvent kPictureWait = pc_event::Wait{11000};
const PcEvent kBreakLine = pc_event::Line{"^C"};
const PcEvent kExit0 = pc_event::Exit{0};
const PcEvent kExit255 = pc_event::Exit{255};

TEST_F(Show, GreetsPlaysShowsThePictureAndSaysGoodbye) {
  // Started from a full screen with the cursor somewhere in the middle.
  PcConfig config;
  config.fill_character = 'x';
  config.cursor_row = 12;
  config.cursor_column = 7;
  EmulatedPc& pc = MakePc(config);
  std::vector<std::string> greeting;
  std::pair<int, int> cursor_in_pause;
  std::optional<GraphicsFrame> frame_at_hold;
  hooks_.on_delay = [&](uint16_t ms) {
    if (ms == 11000) frame_at_hold = GraphicsFrame{pc.vga().frame_buffer(), pc.vga().dac().table()};
    if (ms != 4000) return;
    for (int row = 0; row < 4; ++row) greeting.push_back(Line(row));
    cursor_in_pause = Cursor();
  };
  EXPECT_EQ(Run(), 0);
  // The DOS user is told the whole show takes less than 20 seconds.
  EXPECT_LT(pc.clock().NowNs(), 20'000'000'000u);

  EXPECT_THAT(greeting, ElementsAre("", kWelcome, kIntro, ""));
  EXPECT_EQ(cursor_in_pause, std::make_pair(3, 0));
  EXPECT_THAT(events_,
              ElementsAre(kClear, kEmptyLine, kWelcomeEvent, kIntroEvent, kGreetingWait, kGraphics,
                          kPictureWait, kTextMode3, kGoodbyeEvent, kEmptyLine, kExit0));

  EXPECT_EQ(pc.vga().mode(), 3);
  EXPECT_EQ(Line(0), kGoodbye);
  EXPECT_EQ(Line(1), "");
  EXPECT_EQ(Cursor(), std::make_pair(2, 0));
  EXPECT_TRUE(pc.vectors_restored());
  ASSERT_TRUE(pc.last_graphics_frame().has_value());
  EXPECT_EQ(pc.last_graphics_frame()->pixels[0], 255);
  // The hold begins once the picture is complete: the audience sees for
  // the whole hold what it sees at its end.
  ASSERT_TRUE(frame_at_hold.has_value());
  EXPECT_TRUE(frame_at_hold->pixels == pc.last_graphics_frame()->pixels);
  EXPECT_TRUE(frame_at_hold->palette == pc.last_graphics_frame()->palette);
}

TEST_F(Show, StartsTheVoiceBeforeGraphicsAndLeavesTheCardSilenced) {
  EmulatedPc& pc = MakePc();
  const std::vector<uint8_t> speech = Speech();
  bool checked = false;
  bool silent_before_text = false;
  hooks_.on_event = [&](const PcEvent& event) {
    if (event == kTextMode3) silent_before_text = pc.card()->GlobalRegister(0x0E) == 0xFF;
    if (event != kGraphics) return;
    checked = true;
    EXPECT_EQ(pc.card()->VoiceRegister(0, 0x00) & 0x03, 0) << "voice 0 runs when graphics start";
    EXPECT_EQ(pc.card()->DramByte(0), speech.front() ^ 0x80);
    EXPECT_EQ(pc.card()->DramByte(232215), speech.back() ^ 0x80);
    EXPECT_EQ(pc.card()->DramByte(232216), 0) << "nothing written past the speech";
  };
  EXPECT_EQ(Run("240,3,3,5,5"), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(silent_before_text) << "the card is reset before the return to text mode";

  Gf1Card& card = *pc.card();
  EXPECT_EQ(card.GlobalRegister(0x0E), 0xFF);
  for (int v = 0; v < 32; ++v) EXPECT_EQ(card.VoiceRegister(v, 0x00) & 0x03, 0x03) << "voice " << v;
}

// The rate and length the speech plays at on the card, as README.md and the
// release texts give them: from the voice's registers and the card's frame
// rate once it has started.
TEST_F(Show, PlaysTheSpeechAt22383AndAHalfSamplesASecondFor10_37Seconds) {
  EmulatedPc& pc = MakePc();
  std::optional<double> rate_hz;
  std::optional<double> length_s;
  hooks_.on_event = [&](const PcEvent& event) {
    if (event != kGraphics) return;
    const Gf1Card& card = *pc.card();
    const auto address = [&](uint8_t high) {
      return (static_cast<uint32_t>(card.VoiceRegister(0, high)) << 7) |
             (card.VoiceRegister(0, high + 1) >> 9);
    };
    // Frequency Control's bits 15..1 are the step in 512ths of a sample.
    rate_hz = (card.VoiceRegister(0, 0x01) >> 1) / 512.0 * card.FrameRateHz();
    length_s = (address(0x04) - address(0x02)) / *rate_hz;
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_TRUE(rate_hz.has_value()) << "the show switched to graphics";
  EXPECT_NEAR(*rate_hz, 22383.5, 0.05);
  EXPECT_NEAR(*length_s, 10.37, 0.005);
}

// Keeps the card's output, left channel and right, one frame after another.
class KeepSound : public AudioSink {
 public:
  void Write(const int16_t* interleavedStereo, size_t frames) override {
    samples.insert(samples.end(), interleavedStereo, interleavedStereo + 2 * frames);
  }
  size_t frames() const { return samples.size() / 2; }
  std::vector<int16_t> samples;
};

// The speech voice stops at its End, the byte after the speech, and keeps
// sounding what it holds there, at full volume, until the reset: the show
// never writes that byte, and on the card model it is 0, so the card is
// silent from the speech's end to the reset.
TEST_F(Show, AfterTheSpeechItsStoppedVoiceHoldsTheByteAfterItSilentlyUntilTheReset) {
  EmulatedPc& pc = MakePc();
  KeepSound sound;
  pc.card()->AddSink(&sound);
  size_t speech_start = 0;
  size_t at_reset = 0;
  hooks_.on_event = [&](const PcEvent& event) {
    if (event == kGraphics) speech_start = sound.frames();
    if (event == kTextMode3) at_reset = sound.frames();
  };
  EXPECT_EQ(Run("240,3,3,5,5"), 0);

  const uint32_t kEnd = 232216;  // the speech's size, and the voice's End
  Gf1Card& card = *pc.card();
  EXPECT_EQ((static_cast<uint32_t>(card.VoiceRegister(0, 0x0A)) << 7) |
                (card.VoiceRegister(0, 0x0B) >> 9),
            kEnd)
      << "the voice stood at End when the reset came";
  EXPECT_EQ(card.DramByte(kEnd), 0);
  EXPECT_EQ(card.VoiceRegister(0, 0x09), 0) << "the reset took its volume to 0";

  // 22,383.5 samples a second (Frequency Control 594 at 16 voices); 50 ms
  // left out at either end for the converter.
  const auto speech_end = speech_start + static_cast<size_t>(kEnd / (594.0 / 1024 * 38587) * 44100);
  const size_t from = speech_end + 2205;
  const size_t to = at_reset - 2205;
  ASSERT_GT(to, from + 8820) << "the check needs a stretch between the speech's end and the reset";
  int loudest = 0;
  for (size_t k = 2 * from; k < 2 * to; ++k)
    loudest = std::max(loudest, std::abs(int{sound.samples[k]}));
  EXPECT_LE(loudest, 4);
}

TEST_F(Show, WithoutACardWritesOnlyTheMessage) {
  PcConfig config;
  config.card.reset();
  EmulatedPc& pc = MakePc(config);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Line(0), kNoCard);
  for (int row = 1; row < 25; ++row) EXPECT_EQ(Line(row), "") << "row " << row;
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  EXPECT_THAT(events_, ElementsAre(kClear, kNoCardEvent, kExit0));
  EXPECT_EQ(pc.vga().mode(), 3);
  EXPECT_FALSE(pc.last_graphics_frame().has_value());
}

// A PC's trace kept in memory: its port lines, or all its lines.
class PortLines {
 public:
  explicit PortLines(EmulatedPc& pc) : file_(open_memstream(&text_, &size_)), trace_(file_) {
    pc.SetTrace(&trace_);
  }
  ~PortLines() {
    std::fclose(file_);
    std::free(text_);
  }
  // Port accesses only, or everything with the event lines.
  std::vector<std::string> Lines(bool events = false) {
    trace_.Flush();
    std::fflush(file_);
    std::vector<std::string> lines;
    std::istringstream in(std::string(text_, size_));
    for (std::string line; std::getline(in, line);) {
      if (events || line.rfind("# ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
  TraceLog trace_;
};

TEST_F(Show, WithoutACardTheSearchIsAllThatTouchesThePorts) {
  PcConfig config;
  config.card.reset();
  EmulatedPc& pc = MakePc(config);
  PortLines run(pc);
  EXPECT_EQ(Run("240"), 0);

  // The card search alone, on a PC just like it.
  EmulatedPc search_pc(config);
  PortLines search(search_pc);
  ResetProgramState();
  InstallPortBus(&search_pc.bus());
  GusDetect();
  InstallPortBus(nullptr);

  ASSERT_FALSE(search.Lines().empty());
  EXPECT_EQ(run.Lines(), search.Lines()) << "no card operation after the search failed";
  EXPECT_EQ(run.Lines(true).front(), "# clear") << "the screen is cleared before the search";
}

TEST_F(Show, ACardAtAnotherPortThanUltrasndIsFoundByTheScan) {
  PcConfig config;
  config.card = CardConfig{0x260, 256};
  MakePc(config);
  EXPECT_EQ(Run("220"), 0);
  EXPECT_EQ(Line(0), kGoodbye);
  EXPECT_EQ(pc_->card()->DramByte(232215), Speech().back() ^ 0x80);
}

TEST_F(Show, ABreakDuringTheHoldTakesEffectAfterTheGoodbye) {
  EmulatedPc& pc = MakePc();
  hooks_.on_delay = [&](uint16_t ms) {
    if (ms != 11000) return;
    pc.keyboard().PressKey(0x1E61);  // waiting keystrokes are thrown away
    pc.PressCtrlBreak();
  };
  EXPECT_EQ(Run(), 255);

  EXPECT_THAT(events_,
              ElementsAre(kClear, kEmptyLine, kWelcomeEvent, kIntroEvent, kGreetingWait, kGraphics,
                          kPictureWait, kTextMode3, kGoodbyeEvent, kBreakLine, kExit255));
  EXPECT_GE(pc.clock().NowNs(), 15'000'000'000u) << "both waits ran in full";
  EXPECT_EQ(Line(0), kGoodbye);
  EXPECT_EQ(Line(1), "^C");
  EXPECT_EQ(Cursor(), std::make_pair(2, 0));
  EXPECT_TRUE(pc.keyboard().buffer().empty());
  EXPECT_FALSE(pc.CtrlBreakPending());
  EXPECT_TRUE(pc.vectors_restored());
  EXPECT_EQ(pc.card()->VoiceRegister(0, 0x00) & 0x03, 0x03);
}

// A Ctrl-Break pressed while console start-up measures the wait loop.
class BreakDuringCalibration : public EmulatedPc {
 public:
  using EmulatedPc::EmulatedPc;
  void DelayCalibrate() override {
    PressCtrlBreak();
    EmulatedPc::DelayCalibrate();
  }
};

TEST_F(Show, ABreakDuringStartUpEndsTheShowAfterItsFirstLine) {
  pc_ = std::make_unique<BreakDuringCalibration>(PcConfig{});
  EXPECT_EQ(Run(), 255);
  EXPECT_THAT(events_, ElementsAre(kClear, kEmptyLine, kBreakLine, kExit255));
}

struct StartModeCase {
  uint8_t at_start;
  uint8_t at_clear;  // a graphics mode becomes text mode 3; text modes stay
};

class StartMode : public ShowOnEmulatedPc, public ::testing::WithParamInterface<StartModeCase> {};

TEST_P(StartMode, IsKeptIfTextElseSwitchedToTextBeforeTheClear) {
  PcConfig config;
  config.video_mode = GetParam().at_start;
  EmulatedPc& pc = MakePc(config);
  int mode_at_clear = -1;
  hooks_.on_event = [&](const PcEvent& event) {
    if (event == kClear) mode_at_clear = pc.vga().mode();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(mode_at_clear, GetParam().at_clear);
  EXPECT_EQ(Line(0), kGoodbye);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartMode,
                         ::testing::Values(StartModeCase{0x13, 3}, StartModeCase{0x04, 3},
                                           StartModeCase{7, 7}, StartModeCase{1, 1},
                                           StartModeCase{3, 3}),
                         [](const auto& param) {
                           return "mode" + std::to_string(param.param.at_start);
                         });

struct AttributeCase {
  uint8_t on_screen;
  uint8_t written;  // the blink bit cleared, every other bit kept
};

class StartAttribute : public ShowOnEmulatedPc,
                       public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(StartAttribute, IsTheOneUnderTheCursorWithoutBlink) {
  PcConfig config;
  config.fill_attribute = GetParam().on_screen;
  config.cursor_row = 5;
  MakePc(config);
  uint8_t greeting_attribute = 0, cleared_attribute = 0;
  hooks_.on_delay = [&](uint16_t ms) {
    if (ms != 4000) return;
    greeting_attribute = AttributeAt(1, 1);
    cleared_attribute = AttributeAt(20, 40);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(greeting_attribute, GetParam().written);
  EXPECT_EQ(cleared_attribute, GetParam().written);
  EXPECT_EQ(AttributeAt(0, 1), GetParam().written) << "the goodbye after the return to text mode";
  EXPECT_EQ(AttributeAt(10, 10), 0x07) << "the BIOS's own clear";
}

// Blinking yellow on blue; bright white on blue, not blinking; blinking blue on grey.
INSTANTIATE_TEST_SUITE_P(Attributes, StartAttribute,
                         ::testing::Values(AttributeCase{0x9E, 0x1E}, AttributeCase{0x1F, 0x1F},
                                           AttributeCase{0xF1, 0x71}),
                         [](const auto& param) {
                           return "attribute" + std::to_string(param.param.on_screen);
                         });

// Started on a taller text screen (the BIOS's 8x14 or 8x8 font in mode 3)
// full of old text: the console's window is the whole of it, so the clear
// leaves none of the old text, under the no-card line or the greeting.
struct TallCase {
  uint8_t rows;
  bool card;
};

class TallScreen : public ShowOnEmulatedPc, public ::testing::WithParamInterface<TallCase> {
 protected:
  // Rows holding anything but blanks in the start attribute.
  std::vector<int> RowsNotBlank() const {
    std::vector<int> rows;
    for (int r = 0; r < pc_->vga().rows(); ++r) {
      for (int c = 0; c < 80; ++c) {
        if (pc_->vga().Cell(r, c) != 0x1E20) {
          rows.push_back(r);
          break;
        }
      }
    }
    return rows;
  }
};

TEST_P(TallScreen, TheClearAndTheLinesUseEveryRow) {
  PcConfig config;
  if (!GetParam().card) config.card.reset();
  config.text_rows = GetParam().rows;
  config.fill_character = 'x';
  config.fill_attribute = 0x1E;
  config.cursor_row = static_cast<uint8_t>(GetParam().rows - 1);
  EmulatedPc& pc = MakePc(config);
  std::vector<int> greeting_rows;
  hooks_.on_delay = [&](uint16_t ms) {
    if (ms == 4000) greeting_rows = RowsNotBlank();
  };
  EXPECT_EQ(Run(), 0);
  if (GetParam().card) {
    EXPECT_THAT(greeting_rows, ElementsAre(1, 2));
    // Back in mode 3 the screen is the BIOS's 25 rows again.
    EXPECT_EQ(pc.vga().rows(), 25);
    EXPECT_EQ(Line(0), kGoodbye);
  } else {
    EXPECT_EQ(pc.vga().rows(), GetParam().rows);
    EXPECT_THAT(RowsNotBlank(), ElementsAre(0));
    EXPECT_EQ(Line(0), kNoCard);
    EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TallScreen,
                         ::testing::Values(TallCase{50, false}, TallCase{28, false},
                                           TallCase{50, true}, TallCase{28, true}),
                         [](const auto& param) {
                           return std::to_string(param.param.rows) +
                                  (param.param.card ? "_card" : "_no_card");
                         });

}  // namespace
