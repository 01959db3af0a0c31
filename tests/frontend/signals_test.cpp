// Signals at real speed: a second Ctrl-C, SIGTERM or SIGHUP ends the run at
// once, before the goodbye, with no output file written.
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
