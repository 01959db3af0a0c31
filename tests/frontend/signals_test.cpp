// Signals at real speed: a second Ctrl-C, SIGTERM, SIGHUP or SIGQUIT ends
// the run at once with its exit code and no output file written, whether it
// comes during the show, at start-up or after the goodbye line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

struct SignalCase {
  std::vector<int> signals;
  int exit_code;
};

class CutShort : public testing::TestWithParam<SignalCase> {};

TEST_P(CutShort, EndsTheRunBeforeTheGoodbyeAndWritesNothing) {
  ScratchFolder folder;
  Child child({"--audio", "none", "--wav", folder / "w.wav", "--png", folder / "p.png", "--screen",
               folder / "s.txt", "--trace", folder / "t.txt"},
              ShowEnvironment());
  // The greeting is up; well inside the 4 s wait that follows it (a break
  // pressed as the last line goes out would be acted on at once).
  child.ReadLines(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int signal : GetParam().signals) {
    kill(child.pid(), signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, GetParam().exit_code);
  EXPECT_EQ(r.OutLines().size(), 3u) << r.out;
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Hejr")));
  EXPECT_TRUE(folder.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, CutShort,
                         testing::Values(SignalCase{{SIGINT, SIGINT}, 255}, SignalCase{{SIGTERM}, 128 + SIGTERM},
                                         SignalCase{{SIGHUP}, 128 + SIGHUP}));

}  // namespace

namespace {

// Every output asked for, in a folder of its own.
std::vector<std::string> AllOutputs(const ScratchFolder& folder, std::vector<std::string> args) {
  for (const char* name : {"w.wav", "p.png", "s.txt", "t.txt"}) {
    const std::string option = std::string("--") + (name[0] == 'w'   ? "wav"
                                                     : name[0] == 'p' ? "png"
                                                     : name[0] == 's' ? "screen"
                                                                      : "trace");
    args.push_back(option);
    args.push_back(folder / name);
  }
  return args;
}

// SDL's own audio start-up runs too (its dummy driver is a device anywhere).
std::vector<std::string> WithAudioDevice() {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// A signal at any moment of the start-up, before or while the files and the
// audio device are opened, ends the run with its code and leaves nothing.
// (One that comes before main() ends the process by its default action:
// nothing is open yet, and the shell reports the same 128 + signal.)
TEST(StartUpSignals, AreNeverLostAndLeaveNothing) {
  for (int signal : {SIGTERM, SIGQUIT}) {
    for (int delay_ms : {0, 1, 3, 6, 10, 20, 35, 55, 80, 120}) {
      ScratchFolder folder;
      Child child(AllOutputs(folder, {"--audio", "auto"}), WithAudioDevice());
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      kill(child.pid(), signal);
      const RunResult r = child.Wait();
      EXPECT_TRUE(r.exit_code == 128 + signal || r.signal == signal)
          << "signal " << signal << " at " << delay_ms << " ms: exit " << r.exit_code;
      EXPECT_THAT(r.out, testing::Not(HasSubstr("Hejr")));
      EXPECT_TRUE(folder.Files().empty()) << "signal " << signal << " at " << delay_ms << " ms";
    }
  }
}

// After the goodbye line the outputs are not yet in place (the live sound
// plays out first): a signal then still wins.
TEST(LateSignals, BeforeTheOutputsArePutInPlaceWin) {
  ScratchFolder folder;
  Child child(AllOutputs(folder, {"--audio", "auto"}), WithAudioDevice());
  child.ReadLines(4);  // the empty line, the greeting, and the goodbye
  kill(child.pid(), SIGTERM);
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_TRUE(folder.Files().empty());
}

}  // namespace
