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
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav", "--screen", folder / "s.txt", "--trace",
                folder / "t.txt"},
               TerminalEnvironment());
  const size_t entered = WaitForTheGreeting(pty);
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), 128 + SIGQUIT);
  EXPECT_NE(pty.screen().find(kLeave, entered), std::string::npos) << "still on the alternate screen";
  EXPECT_NE(pty.screen().find("\x1b[?25h", entered), std::string::npos) << "the cursor is still hidden";
  EXPECT_TRUE(folder.Files().empty());
}

TEST(TerminalKeys, CtrlZStopsWithTheTerminalGivenBackAndTheStopIsNotRecorded) {
  ScratchFolder folder;
  PtyChild pty({"--audio", "none", "--wav", folder / "w.wav"}, TerminalEnvironment());
  const size_t entered = WaitForTheGreeting(pty);
  pty.Type("\x1a");
  const size_t left = pty.WaitFor(kLeave, entered, std::chrono::seconds(5));
  ASSERT_NE(left, std::string::npos) << "the terminal was not given back";
  for (int i = 0; i < 100 && pty.State() != 'T'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pty.State(), 'T') << "not stopped";
  std::this_thread::sleep_for(std::chrono::seconds(4));
  kill(pty.job(), SIGCONT);  // what fg does
  EXPECT_NE(pty.WaitFor(kEnter, left, std::chrono::seconds(5)), std::string::npos) << "not taken again";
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
