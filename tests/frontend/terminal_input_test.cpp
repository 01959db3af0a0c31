// The terminal the show was started from, as a user types into it: a paste
// the terminal is still sending as the show ends is thrown away with the
// rest, so not one of its lines reaches the shell (in the terminal view and
// with the show's lines); Ctrl-S there (the terminal's flow control, which
// is on while the show writes its lines) holds back only the lines, never
// the show, its sound or its clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <thread>

#include "pty_child.h"
#include "run_kvillerbo.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

struct PasteCase {
  const char* name;
  std::vector<std::string> args;
};

class Pastes : public testing::TestWithParam<PasteCase> {};

TEST_P(Pastes, StillArrivingAsTheShowEndsNeverReachTheShell) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--audio", "none"});
  PtyChild pty(args, TerminalEnvironment());
  ASSERT_NE(pty.WaitFor("Välkomna"), std::string::npos) << "the greeting was never shown";
  std::string paste;
  for (int i = 0; paste.size() < 10'000; ++i) paste += "touch LEAK" + std::to_string(i) + "\n";
  // Three pastes, as a terminal sends them: a chunk every 2 ms, some 60 ms
  // in all; the run is ended part way through.
  std::thread paster([&] {
    for (int i = 0; i < 3; ++i) pty.Paste(paste, 1024, milliseconds(2));
  });
  std::this_thread::sleep_for(milliseconds(15));
  kill(pty.job(), SIGTERM);
  paster.join();
  EXPECT_EQ(pty.Wait(), 128 + SIGTERM);
  EXPECT_THAT(pty.screen(), HasSubstr("LEFT-TYPED:0"));
}

INSTANTIATE_TEST_SUITE_P(Displays, Pastes,
                         testing::Values(PasteCase{"terminal", {"--display", "terminal"}},
                                         PasteCase{"lines", {"--display", "lines"}}),
                         [](const testing::TestParamInfo<PasteCase>& param) {
                           return std::string(param.param.name);
                         });

// The recording's length in seconds.
double WavSeconds(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return static_cast<double>(info.frames) / 44100;
}

TEST(FlowControl, CtrlSHoldsBackOnlyTheShowsLines) {
  ScratchFolder folder;
  PtyChild pty({"--display", "lines", "--audio", "none", "--wav", folder / "w.wav"},
               TerminalEnvironment());
  ASSERT_NE(pty.WaitFor("Välkomna"), std::string::npos) << "the greeting was never shown";
  pty.Type("\x13");
  // Held past the goodbye, which comes some 15 s after the greeting.
  std::this_thread::sleep_for(seconds(19));
  pty.Type("\x11");
  EXPECT_NE(pty.WaitFor("Hejrå", 0, seconds(10)), std::string::npos) << "the goodbye never came";
  EXPECT_EQ(pty.Wait(), 0);
  // The show's 15 s and the upload's time at real speed, not the time its
  // lines were held.
  const double length = WavSeconds(folder / "w.wav");
  EXPECT_GT(length, 14.9);
  EXPECT_LT(length, 17.0);
}

}  // namespace
