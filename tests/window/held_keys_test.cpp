// Keys held down as the show's window opens are not taken as pressed in
// it (the X server repeats a held key, and SDL learns of held modifiers as
// the window gets the focus): Control and C held give no Ctrl-Break, F12
// held saves no screenshot; once released, keys count as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "frontend/run_kvillerbo.h"
#include "x_display.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

struct HeldCase {
  const char* name;
  const char* keys;  // held (xdotool keydown) before the show starts
};

class HeldAsTheWindowOpens : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldAsTheWindowOpens, AreNotTakenAsPressed) {
  XDisplay x(true);
  ScratchFolder folder;
  x.Xdotool(std::string("keydown ") + GetParam().keys);
  std::vector<std::string> env = ShowEnvironment();
  env.insert(env.end(),
             {"DISPLAY=" + x.name(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  Child show({"--display", "window", "--audio", "none"}, env);
  std::filesystem::current_path(previous);
  x.WaitForShowWindow();
  x.ActivateShowWindow();
  // Past the server's autorepeat delay (660 ms): the held key repeats into
  // the window.
  std::this_thread::sleep_for(milliseconds(1500));
  const std::optional<WindowGeometry> window = x.FindShowWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Kvillerbo nummer 1") << "a Ctrl-Break is pending";
  x.Xdotool(std::string("keyup ") + GetParam().keys);
  x.TypeIntoShowWindow("ctrl+q");
  const RunResult r = show.Wait();
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_THAT(r.out, testing::Not(HasSubstr("^C")));
  EXPECT_EQ(r.err, "") << "no screenshot";
  EXPECT_THAT(folder.Files(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldAsTheWindowOpens,
                         testing::Values(HeldCase{"ctrl_c", "ctrl+c"}, HeldCase{"f12", "F12"},
                                         HeldCase{"ctrl_q", "ctrl+q"}),
                         [](const testing::TestParamInfo<HeldCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
