// The display options: their values (bad ones are in the command line's
// table of bad options), --display window without a display
// (exit 2 before any output exists) and what auto and terminal choose
// without one, by stdout and TERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/frontend/run/options.h"
#include "platform/host/frontend/window/show_window.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

// Display options are checked at three levels. Parse runs the option parser inside the test, with
// a program name put in front because the parser gets a main-style argv. DisplayChoice sets the
// test's own environment and calls OpenDisplay directly, to see which mode it settles on. The
// other tests start the whole program with a chosen environment and judge it by its exit code, its
// messages and the files it leaves in a scratch folder.
FrontendOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kvillerbo");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(DisplayOptions, ValuesReachTheWindow) {
  const FrontendOptions defaults = Parse({});
  EXPECT_EQ(defaults.display, DisplayMode::kAuto);
  // 0 lies outside the 1 to 9 that --scale takes, so it can stand for no scale given.
  EXPECT_EQ(defaults.window.scale, 0);
  EXPECT_FALSE(defaults.window.fullscreen);
  EXPECT_EQ(defaults.window.scaling, Scaling::kNearest);
  const FrontendOptions set =
      Parse({"--display", "terminal", "--scale", "4", "--fullscreen", "--smooth"});
  EXPECT_EQ(set.display, DisplayMode::kTerminal);
  EXPECT_EQ(set.window.scale, 4);
  EXPECT_TRUE(set.window.fullscreen);
  EXPECT_EQ(set.window.scaling, Scaling::kSmooth);
  EXPECT_EQ(Parse({"--display", "none"}).display, DisplayMode::kNone);
  EXPECT_EQ(Parse({"--display", "window"}).display, DisplayMode::kWindow);
  EXPECT_EQ(Parse({"--display", "lines"}).display, DisplayMode::kLines);
}

TEST(DisplayOptions, TheHelpGivesTheScalesRange) {
  const RunResult r = RunKvillerbo({"--help"});
  EXPECT_THAT(r.out, HasSubstr("N from 1 to 9"));
  // The help and the error message must state the same range; a change to the limits has to reach
  // both.
  EXPECT_THAT(RunKvillerbo({"--scale", "10"}).err, HasSubstr("from 1 to 9"));
}

TEST(DisplayOptions, AWindowWithoutADisplayIsAnErrorBeforeAnyOutputExists) {
  ScratchFolder folder;
  // No DISPLAY or WAYLAND_DISPLAY in the show's environment.
  const RunResult r = RunKvillerbo({"--fast", "--display", "window", "--wav", folder / "a.wav"});
  EXPECT_EQ(r.exit_code, 2);
  // Exactly one line, so no library adds a message of its own beside the program's.
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--display window"));
  EXPECT_THAT(r.err, HasSubstr("DISPLAY"));
  // The --wav path could have been written, so an empty folder shows that the display is tried
  // before an output file is left.
  EXPECT_TRUE(folder.Files().empty());
}

TEST(DisplayOptions, AnUnreachableDisplayIsNamedInOneLineOfOurOwn) {
  ScratchFolder runtime;
  // Nothing is ever created under this name, so the folder is there but the socket is not.
  const std::string missing = runtime / "wayland-kv";
  // Each case adds its variables to the show's environment and gives a part of the message. A
  // plain WAYLAND_DISPLAY name is looked for in XDG_RUNTIME_DIR, which must then be set and
  // absolute; a full path is used as it is. A variable that is set but empty is told apart from
  // one that is not set.
  const struct {
    std::vector<std::string> env;
    std::string says;
  } cases[] = {
      {{"DISPLAY="}, "no display (DISPLAY is empty; WAYLAND_DISPLAY is not set)"},
      {{"DISPLAY=", "WAYLAND_DISPLAY="}, "no display (DISPLAY is empty; WAYLAND_DISPLAY is empty)"},
      {{"WAYLAND_DISPLAY=wayland-kv", "XDG_RUNTIME_DIR=" + runtime.path().string()},
       "WAYLAND_DISPLAY is wayland-kv, but there is no socket "},
      {{"WAYLAND_DISPLAY=" + missing},
       "WAYLAND_DISPLAY is " + missing + ", but there is no socket " + missing},
      {{"WAYLAND_DISPLAY=wayland-kv"}, "but XDG_RUNTIME_DIR, the folder of its socket, is not set"},
      {{"DISPLAY=", "WAYLAND_DISPLAY=wayland-kv", "XDG_RUNTIME_DIR=run"},
       "is not an absolute path"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = ShowEnvironment();
    env.insert(env.end(), c.env.begin(), c.env.end());
    const RunResult r = RunKvillerbo({"--fast", "--display", "window"}, env);
    EXPECT_EQ(r.exit_code, 2) << c.env.front();
    // libwayland, never asked, prints nothing of its own.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("kvillerbo: --display window: ")) << c.env.front();
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.env.front();
  }
}

TEST(DisplayOptions, AutoWithoutADisplayOrTerminalPrintsTheLines) {
  // A display that does not answer: auto falls back (stdout is a pipe here).
  std::vector<std::string> env = ShowEnvironment();
  // The variable is set, so its absence cannot decide the matter: the program has to try the
  // display and find that it fails.
  env.push_back("DISPLAY=:997");
  // SDL's video start-up leaves an allocation of libdbus behind when there
  // is no session bus; the sanitizer build would count it as our leak.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const RunResult r = RunKvillerbo({"--fast", "--display", "auto"}, env);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("Kvillerbo nummer 1"));
  // With the same dead display, a window asked for by name is an error, where auto went on with
  // the lines.
  const RunResult windowed = RunKvillerbo({"--fast", "--display", "window"}, env);
  EXPECT_EQ(windowed.exit_code, 2);
  EXPECT_THAT(windowed.err, HasSubstr("--display window"));
}

struct ChoiceCase {
  DisplayMode wanted;
  bool fast;
  bool stdout_is_terminal;
  const char* term;  // nullptr: unset
  DisplayMode chosen;
};

class DisplayChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayChoice, WithoutADisplayFollowsStdoutAndTerm) {
  const ChoiceCase c = GetParam();
  // This changes the test process's own environment, which outlasts the case. Each case therefore
  // sets or removes all three variables and takes nothing over from the one before.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  if (c.term != nullptr) {
    setenv("TERM", c.term, 1);
  } else {
    unsetenv("TERM");
  }
  // No case expects kAuto, so a call that left this unwritten would fail the comparison below.
  DisplayMode chosen = DisplayMode::kAuto;
  // Without a window there is no object to return; the mode to use instead comes back only through
  // the last argument.
  EXPECT_EQ(OpenDisplay(c.wanted, WindowOptions{}, c.fast, c.stdout_is_terminal, &chosen), nullptr);
  EXPECT_EQ(chosen, c.chosen);
}

constexpr DisplayMode kAuto = DisplayMode::kAuto;
constexpr DisplayMode kTerminal = DisplayMode::kTerminal;
constexpr DisplayMode kLines = DisplayMode::kLines;
constexpr DisplayMode kNone = DisplayMode::kNone;

// Auto takes the terminal only when the run is not fast, stdout is a terminal and TERM names a
// usable one; the rows after the first each break one of these and get lines. Asking for the
// terminal by name overrides the first two, as the "linux" row shows, but "dumb" still gives
// lines.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayChoice,
                         testing::Values(ChoiceCase{kAuto, false, true, "xterm", kTerminal},
                                         ChoiceCase{kAuto, false, false, "xterm", kLines},
                                         ChoiceCase{kAuto, true, true, "xterm", kLines},
                                         ChoiceCase{kAuto, false, true, "dumb", kLines},
                                         ChoiceCase{kAuto, false, true, "", kLines},
                                         ChoiceCase{kAuto, false, true, nullptr, kLines},
                                         ChoiceCase{kTerminal, false, true, "dumb", kLines},
                                         ChoiceCase{kTerminal, true, false, "linux", kTerminal},
                                         ChoiceCase{kNone, false, true, "xterm", kNone},
                                         ChoiceCase{kLines, false, true, "xterm", kLines}));

// Without --scale the picture is twice 320x240, that is 640x480; --scale 1 gives 320x240 itself.
TEST(FourByThreePng, IsThePictureAt640x480UnlessScaled) {
  ScratchFolder folder;
  ASSERT_EQ(RunKvillerbo({"--fast", "--png-4x3", folder / "a.png"}).exit_code, 0);
  ASSERT_EQ(RunKvillerbo({"--fast", "--scale", "1", "--png-4x3", folder / "b.png"}).exit_code, 0);
  // The PNG header's width and height.
  const auto size = [](const std::string& png) {
    // PNG numbers are big-endian. Each char is made unsigned before it is widened, or a byte above
    // 0x7F could come out negative and spoil the higher bits: 640 is 00 00 02 80, and 0x80 is such
    // a byte.
    const auto be32 = [&](size_t at) {
      return (uint32_t{static_cast<uint8_t>(png[at])} << 24) |
             (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
             (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) |
             uint32_t{static_cast<uint8_t>(png[at + 3])};
    };
    // An 8-byte signature, then the first chunk's 4-byte length and 4-byte type, put the width at
    // 16 and the height at 20.
    return std::make_pair(be32(16), be32(20));
  };
  EXPECT_EQ(size(ReadFile(folder / "a.png")), std::make_pair(640u, 480u));
  EXPECT_EQ(size(ReadFile(folder / "b.png")), std::make_pair(320u, 240u));
  EXPECT_EQ(RunKvillerbo({"--fast", "--card", "none", "--png-4x3", folder / "c.png"}).exit_code, 2)
      << "no picture is shown without a card";
  // The refused run must not leave even an empty picture behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "c.png"));
}

}  // namespace
