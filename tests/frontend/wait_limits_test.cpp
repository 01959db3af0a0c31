// The test helpers' own limits: a run that outlasts one is killed and the
// wait fails saying what it waited for, so a hung show fails its test
// instead of holding it until CTest's time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include "pty_child.h"
#include "run_kvillerbo.h"

namespace {

using std::chrono::seconds;
using testing::HasSubstr;

// What the wait threw, or "" if it returned.
template <typename Wait>
std::string ErrorOf(Wait wait) {
  try {
    wait();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The show at real speed runs far longer than the one-second limits here.
const std::vector<std::string> kRealSpeed = {"--audio", "none", "--display", "lines"};

TEST(WaitLimits, AChildRunningPastTheLimitIsKilledAndTheWaitSaysSo) {
  Child child(kRealSpeed, ShowEnvironment());
  const pid_t pid = child.pid();
  EXPECT_THAT(ErrorOf([&] { child.Wait(seconds(1)); }),
              HasSubstr("the run did not end within 1 s (killed)"));
  EXPECT_NE(kill(pid, 0), 0) << "the run is still there";
}

TEST(WaitLimits, LinesThatDoNotComeFailTheReadNamingHowMany) {
  Child child(kRealSpeed, ShowEnvironment());
  EXPECT_THAT(ErrorOf([&] { child.ReadLines(100, seconds(1)); }),
              HasSubstr("did not write 100 lines within 1 s"));
}

TEST(WaitLimits, AShowOnAPtyRunningPastTheLimitIsKilledAndTheWaitSaysSo) {
  PtyChild pty({"--audio", "none"}, TerminalEnvironment());
  const pid_t job = pty.job();
  EXPECT_THAT(ErrorOf([&] { pty.Wait(seconds(1)); }),
              HasSubstr("the show on the pty did not end within 1 s"));
  EXPECT_NE(kill(job, 0), 0) << "the show is still there";
}

}  // namespace
