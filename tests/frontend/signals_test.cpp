// Signals at real speed: a second Ctrl-C, SIGTERM, SIGHUP, SIGQUIT or any
// other signal that ends a process ends the run at once with its exit code
// and no output file written, whether it comes during the show, at start-up
// or after the goodbye line; a fault leaves nothing either. Every stop of
// the process is left out of the recording.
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
  // Two signals: the second may come while the first's stop is under way,
  // and then ends the run at once with its own code.
  int or_exit_code = -2;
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
  EXPECT_THAT(r.exit_code, testing::AnyOf(GetParam().exit_code, GetParam().or_exit_code))
      << "signal " << r.signal;
  EXPECT_EQ(r.OutLines().size(), 3u) << r.out;
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Hejr")));
  EXPECT_TRUE(folder.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CutShort,
    testing::Values(SignalCase{{SIGINT, SIGINT}, 255}, SignalCase{{SIGTERM}, 128 + SIGTERM},
                    SignalCase{{SIGHUP}, 128 + SIGHUP}, SignalCase{{SIGUSR1}, 128 + SIGUSR1},
                    SignalCase{{SIGUSR2}, 128 + SIGUSR2}, SignalCase{{SIGALRM}, 128 + SIGALRM},
                    SignalCase{{SIGVTALRM}, 128 + SIGVTALRM}, SignalCase{{SIGPROF}, 128 + SIGPROF},
                    SignalCase{{SIGIO}, 128 + SIGIO}, SignalCase{{SIGPWR}, 128 + SIGPWR},
                    SignalCase{{SIGXCPU}, 128 + SIGXCPU}, SignalCase{{SIGXFSZ}, 128 + SIGXFSZ},
                    SignalCase{{SIGSTKFLT}, 128 + SIGSTKFLT},
                    SignalCase{{SIGRTMIN}, 128 + SIGRTMIN}, SignalCase{{SIGRTMAX}, 128 + SIGRTMAX},
                    SignalCase{{SIGUSR1, SIGUSR2}, 128 + SIGUSR1, 128 + SIGUSR2}));

// A fault (or abort) ends the process by its signal as before, with the
// staging files removed first. (The sanitizers report the faults they
// watch themselves; these three they leave alone.)
class Fault : public testing::TestWithParam<int> {};

TEST_P(Fault, EndsTheProcessByItsSignalAndLeavesNothing) {
  ScratchFolder folder;
  Child child({"--audio", "none", "--wav", folder / "w.wav", "--trace", folder / "t.txt"},
              ShowEnvironment());
  child.ReadLines(3);
  kill(child.pid(), GetParam());
  const RunResult r = child.Wait();
  EXPECT_EQ(r.signal, GetParam()) << "exit " << r.exit_code;
  EXPECT_TRUE(folder.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Fault, testing::Values(SIGABRT, SIGTRAP, SIGSYS));

// A signal the process was started with ignored stays ignored.
TEST(IgnoredSignals, StayIgnored) {
  ScratchFolder folder;
  Child child({"--fast", "--audio", "none", "--wav", folder / "w.wav"}, ShowEnvironment(),
              {"/bin/sh", "-c", "trap '' USR1; kill -USR1 $$; exec \"$0\" \"$@\""});
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(folder.Files(), testing::ElementsAre("w.wav"));
}

// Started with them ignored (SIGHUP under nohup, SIGINT and SIGQUIT in a
// script's background job), signals sent during the show, each twice, leave
// it running to its end; Ctrl-Z's too, which would stop it.
TEST(IgnoredSignals, SentDuringTheShowChangeNothing) {
  ScratchFolder folder;
  const std::vector<int> ignored = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGXFSZ, SIGTSTP};
  Child child({"--audio", "none", "--wav", folder / "w.wav"}, ShowEnvironment(),
              {"/bin/sh", "-c", "trap '' HUP INT QUIT TERM USR1 XFSZ TSTP; exec \"$0\" \"$@\""});
  child.ReadLines(3);
  for (int signal : ignored) {
    kill(child.pid(), signal);
    kill(child.pid(), signal);
  }
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Hejr"));
  EXPECT_THAT(folder.Files(), testing::ElementsAre("w.wav"));
}

// Every way the process is stopped, by a signal from elsewhere: the time
// stopped is not recorded as sound. The stop comes while the recording is
// uploaded, when every moment of the run's time is the card's time too, so
// a stop counted as the card's time would lengthen the sound by as much.
class Stopped : public testing::TestWithParam<int> {};

TEST_P(Stopped, TheTimeStoppedIsNotRecorded) {
  using Clock = std::chrono::steady_clock;
  ScratchFolder folder;
  const Clock::time_point started = Clock::now();
  Child child({"--audio", "none", "--display", "lines", "--wav", folder / "w.wav"},
              ShowEnvironment(), {}, /*own_group=*/true);
  child.ReadLines(3);
  kill(child.pid(), GetParam());
  ASSERT_TRUE(child.WaitStopped()) << "signal " << GetParam() << " did not stop the run";
  const Clock::time_point stopped = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Clock::time_point continued = Clock::now();
  kill(child.pid(), SIGCONT);
  const RunResult r = child.Wait();
  const double run_s = std::chrono::duration<double>(Clock::now() - started).count();
  const double stopped_s = std::chrono::duration<double>(continued - stopped).count();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The show's 15 s and the upload's time, however long the machine made
  // that: the sound is the run's time less (at least nearly) the stop.
  const std::string wav = ReadFile(folder / "w.wav");
  ASSERT_GT(wav.size(), 44u);
  const double seconds = static_cast<double>(wav.size() - 44) / (44100 * 4);
  EXPECT_GT(seconds, 14.9);
  EXPECT_LT(seconds, run_s - stopped_s + 0.5)
      << "the run took " << run_s << " s, stopped for " << stopped_s << " s";
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped, testing::Values(SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU));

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
