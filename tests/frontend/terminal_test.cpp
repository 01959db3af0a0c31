// The show on a real terminal (a pty), with the keys a user presses: Ctrl-
// backslash ends the run as SIGTERM does, Ctrl-Z gives the terminal back and fg goes
// on without recording the stop as sound, and keys typed during the run
// never reach the shell afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <thread>

#include "pty_child.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

constexpr char kEnter[] = "\x1b[?1049h";
constexpr char kLeave[] = "\x1b[?1049l";

// After the show has taken the terminal and drawn the greeting.
size_t WaitForTheGreeting(PtyChild& pty) {
  const size_t entered = pty.WaitFor(kEnter);
  EXPECT_NE(entered, std::string::npos) << "the terminal was never taken";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return entered;
}

TEST(TerminalKeys, CtrlBackslashEndsTheRunAndPutsTheTerminalBack) {
  ScratchFolder folder;
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav", "--screen", folder / "s.txt",
                "--trace", folder / "t.txt"},
               TerminalEnvironment());
  const size_t entered = WaitForTheGreeting(pty);
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), 128 + SIGQUIT);
  EXPECT_NE(pty.screen().find(kLeave, entered), std::string::npos)
      << "still on the alternate screen";
  EXPECT_NE(pty.screen().find("\x1b[?25h", entered), std::string::npos)
      << "the cursor is still hidden";
  EXPECT_TRUE(folder.Files().empty());
}

TEST(TerminalKeys, CtrlZStopsWithTheTerminalGivenBackAndTheStopIsNotRecorded) {
  ScratchFolder folder;
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav"}, TerminalEnvironment());
  const size_t entered = WaitForTheGreeting(pty);
  pty.Type("\x1a");
  const size_t left = pty.WaitFor(kLeave, entered, std::chrono::seconds(5));
  ASSERT_NE(left, std::string::npos) << "the terminal was not given back";
  for (int i = 0; i < 100 && pty.State() != 'T'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pty.State(), 'T') << "not stopped";
  std::this_thread::sleep_for(std::chrono::seconds(4));
  kill(pty.job(), SIGCONT);  // what fg does
  EXPECT_NE(pty.WaitFor(kEnter, left, std::chrono::seconds(5)), std::string::npos)
      << "not taken again";
  EXPECT_EQ(pty.Wait(), 0);

  // The recording is the show's 15 s and the upload's time at real speed
  // (well under a second; more under the sanitizers), without the 4 s of
  // the stop.
  SF_INFO info{};
  SNDFILE* file = sf_open((folder / "w.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  const double seconds = static_cast<double>(info.frames) / 44100;
  EXPECT_GT(seconds, 14.9);
  EXPECT_LT(seconds, 17.0);
}

// The recording's length in seconds.
double WavSeconds(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return static_cast<double>(info.frames) / 44100;
}

// Started in the background, the show stops as it takes the terminal
// (SIGTTOU) and waits there for fg; that wait is not recorded as sound.
TEST(TerminalKeys, AShowStartedInTheBackgroundWaitsForFgWithoutCountingIt) {
  ScratchFolder folder;
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav"}, TerminalEnvironment(),
               std::chrono::seconds(4));
  EXPECT_NE(pty.WaitFor(kEnter, 0, std::chrono::seconds(15)), std::string::npos)
      << "never drawn after fg";
  EXPECT_EQ(pty.Wait(), 0);
  const double seconds = WavSeconds(folder / "w.wav");
  EXPECT_GT(seconds, 14.9);
  EXPECT_LT(seconds, 17.0) << "the 4 s in the background were recorded";
}

// Ctrl-S is not flow control while the show runs: the terminal's output
// never stops, so neither does the emulated clock.
TEST(TerminalKeys, CtrlSNeitherHoldsTheOutputNorLengthensTheRun) {
  ScratchFolder folder;
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav"}, TerminalEnvironment());
  const size_t entered = WaitForTheGreeting(pty);
  pty.Type("\x13");
  const bool ended = pty.WaitFor(kLeave, entered, std::chrono::seconds(25)) != std::string::npos;
  EXPECT_TRUE(ended) << "the show's output was held";
  if (!ended) pty.Type("\x11");  // let it go on
  EXPECT_EQ(pty.Wait(), 0);
  EXPECT_LT(WavSeconds(folder / "w.wav"), 17.0);
}

struct TermCase {
  const char* name;
  std::vector<std::string> term;  // TERM as the environment has it, if at all
  bool draws;
};

class TerminalKind : public testing::TestWithParam<TermCase> {};

// A terminal that cannot take cursor moves and colours gets the show's
// plain lines, and not one escape sequence.
TEST_P(TerminalKind, DrawsOnlyWhereTermSaysItCan) {
  std::vector<std::string> env = ShowEnvironment();
  env.insert(env.end(), GetParam().term.begin(), GetParam().term.end());
  PtyChild pty({"--fast", "--display", "terminal"}, env);
  EXPECT_EQ(pty.Wait(), 0);
  const std::string screen = pty.screen().substr(0, pty.screen().find("LEFT-TYPED"));
  EXPECT_THAT(screen, HasSubstr("Hejrå!"));
  if (GetParam().draws) {
    EXPECT_THAT(screen, HasSubstr(kEnter));
  } else {
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    EXPECT_THAT(screen, HasSubstr("Välkomna ska ni vara till Kvillerbo nummer 1!"));
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKind,
                         testing::Values(TermCase{"unset", {}, false},
                                         TermCase{"empty", {"TERM="}, false},
                                         TermCase{"dumb", {"TERM=dumb"}, false},
                                         TermCase{"xterm", {"TERM=xterm-256color"}, true},
                                         TermCase{"linux", {"TERM=linux"}, true}),
                         [](const testing::TestParamInfo<TermCase>& param) {
                           return std::string(param.param.name);
                         });

// Keys typed after a Ctrl-C (which itself empties the terminal's input)
// while the show runs; the run is then ended by a stop, unwinding or not.
class TypedKeys : public testing::TestWithParam<int> {};

TEST_P(TypedKeys, AreThrownAwayWhenTheTerminalIsGivenBack) {
  PtyChild pty({"--audio", "none"}, TerminalEnvironment());
  WaitForTheGreeting(pty);
  pty.Type("\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pty.Type("touch LEAK\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < GetParam(); ++i) kill(pty.job(), SIGTERM);
  EXPECT_EQ(pty.Wait(), 128 + SIGTERM);
  EXPECT_THAT(pty.screen(), HasSubstr("LEFT-TYPED:0"));
}

INSTANTIATE_TEST_SUITE_P(Stops, TypedKeys, testing::Values(1, 2));

}  // namespace
