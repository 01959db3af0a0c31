// A window run and the X server it depends on: a signal ends the run at
// once while the server is stopped (kill -STOP), before the run or during
// it; a window taken away (destroyed or its connection killed by another
// client, the server killed) ends the run with a line of ours and nothing
// left behind; no GL context is asked for (the window is drawn in
// software), so a memory limit does not break it; the manual page's first
// example shows the show in the terminal even where a window could open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "frontend/pty_child.h"
#include "frontend/run_kvillerbo.h"
#include "x_display.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

std::vector<std::string> EnvironmentOn(const XDisplay& x) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("DISPLAY=" + x.name());
  env.push_back("SDL_AUDIODRIVER=dummy");
  // SDL's video start-up leaves an allocation of libdbus behind when there
  // is no session bus; the sanitizer build would count it as our leak.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// The X server stopped while it lives, and continued after.
class ServerStopped {
 public:
  explicit ServerStopped(const XDisplay& x) : pid_(x.server_pid()) { kill(pid_, SIGSTOP); }
  ~ServerStopped() { kill(pid_, SIGCONT); }
  ServerStopped(const ServerStopped&) = delete;
  ServerStopped& operator=(const ServerStopped&) = delete;

 private:
  pid_t pid_;
};

// Every output, in the folder, for a run that must leave none of them.
std::vector<std::string> WithOutputs(const ScratchFolder& folder, std::vector<std::string> args) {
  args.insert(args.end(),
              {"--wav", folder / "w.wav", "--png", folder / "p.png", "--trace", folder / "t.txt"});
  return args;
}

struct FrozenCase {
  const char* name;
  bool before_the_run;  // the server stopped before the run starts, else once its window shows
  std::vector<int> signals;
  int exit_code;
};

class FrozenServer : public testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenServer, DoesNotKeepASignalFromEndingTheRunAtOnce) {
  const FrozenCase& c = GetParam();
  XDisplay x(false);
  ScratchFolder folder;
  std::unique_ptr<ServerStopped> stopped;
  if (c.before_the_run) stopped = std::make_unique<ServerStopped>(x);
  Child show(WithOutputs(folder, {"--display", "window", "--audio", "none"}), EnvironmentOn(x));
  if (!c.before_the_run) {
    x.WaitForShowWindow();
    // The greeting drawn and its cursor blinking: the next frame waits on the server.
    std::this_thread::sleep_for(milliseconds(700));
    stopped = std::make_unique<ServerStopped>(x);
  }
  std::this_thread::sleep_for(milliseconds(700));
  const auto sent = std::chrono::steady_clock::now();
  for (int signal : c.signals) {
    kill(show.pid(), signal);
    std::this_thread::sleep_for(milliseconds(50));
  }
  // The limit only keeps a hung run from holding the test: the run ends
  // well within a second, on a busy machine too.
  const RunResult r = show.Wait(seconds(15));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(3));
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(folder.Files(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, FrozenServer,
    testing::Values(FrozenCase{"before_the_run_sigterm", true, {SIGTERM}, 128 + SIGTERM},
                    FrozenCase{"before_the_run_ctrl_c_twice", true, {SIGINT, SIGINT}, 255},
                    FrozenCase{"during_the_show_sigterm", false, {SIGTERM}, 128 + SIGTERM},
                    FrozenCase{"during_the_show_sighup", false, {SIGHUP}, 128 + SIGHUP},
                    FrozenCase{"during_the_show_ctrl_c_twice", false, {SIGINT, SIGINT}, 255}),
    [](const testing::TestParamInfo<FrozenCase>& param) { return std::string(param.param.name); });

struct GoneCase {
  const char* name;
  const char* xdotool;  // what another client does to the window, or null: the server is killed
  const char* line;     // what the run says
};

class WindowTakenAway : public testing::TestWithParam<GoneCase> {};

TEST_P(WindowTakenAway, EndsTheRunWithALineOfOursAndLeavesNothing) {
  const GoneCase& c = GetParam();
  XDisplay x(false);
  ScratchFolder folder;
  Child show(WithOutputs(folder, {"--display", "window", "--audio", "none"}), EnvironmentOn(x));
  x.WaitForShowWindow();
  std::this_thread::sleep_for(milliseconds(500));
  if (c.xdotool != nullptr) {
    x.Xdotool(std::string("search --class kvillerbo ") + c.xdotool);
  } else {
    kill(x.server_pid(), SIGKILL);
  }
  const RunResult r = show.Wait(seconds(15));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_THAT(r.ErrLines(), testing::ElementsAre(testing::StartsWith(c.line))) << r.err;
  EXPECT_THAT(folder.Files(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowTakenAway,
    testing::Values(
        GoneCase{"windowclose", "windowclose",
                 "kvillerbo: the window is gone (the X server reported "},
        GoneCase{"windowkill", "windowkill", "kvillerbo: the connection to the X server was lost"},
        GoneCase{"server_killed", nullptr, "kvillerbo: the connection to the X server was lost"}),
    [](const testing::TestParamInfo<GoneCase>& param) { return std::string(param.param.name); });

// Ctrl-S in the terminal the window run was started from holds its stdout
// (the show's lines): the window still takes its keys, at the goodbye too.
TEST(WindowServers, AHeldStdoutDoesNotFreezeTheWindow) {
  XDisplay x(true);
  std::vector<std::string> env = EnvironmentOn(x);
  env.push_back("TERM=xterm-256color");
  PtyChild pty({"--display", "window", "--audio", "none"}, env);
  ASSERT_NE(pty.WaitFor("Välkomna"), std::string::npos)
      << "the greeting's lines were never written";
  pty.Type("\x13");
  x.WaitForShowWindow();
  // Past the goodbye, some 15 s after the greeting, whose line waits.
  std::this_thread::sleep_for(seconds(17));
  x.TypeIntoShowWindow("ctrl+q");
  // The run ends while its terminal's output is still held.
  const auto pressed = std::chrono::steady_clock::now();
  while (pty.State() != '?' && std::chrono::steady_clock::now() - pressed < seconds(10)) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, seconds(3))
      << "the window did not take Ctrl-Q";
  pty.Type("\x11");
  EXPECT_EQ(pty.Wait(seconds(15)), 255);
}

// The file names of the libraries a process has mapped.
std::string MappedFiles(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/maps"); }

TEST(WindowServers, TheWindowIsDrawnWithoutAnyGlLibrary) {
  XDisplay x(false);
  ScratchFolder folder;
  Child show({"--display", "window", "--audio", "none"}, EnvironmentOn(x));
  x.WaitForShowWindow();
  // A frame or two drawn.
  std::this_thread::sleep_for(milliseconds(500));
  const std::string maps = MappedFiles(show.pid());
  EXPECT_THAT(maps, testing::Not(HasSubstr("libGL"))) << maps;
  EXPECT_THAT(maps, testing::Not(HasSubstr("_dri.so")));
  kill(show.pid(), SIGTERM);
  EXPECT_EQ(show.Wait().exit_code, 128 + SIGTERM);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under a limit on the address space the window run goes through, or is
// refused in one line; it never crashes.
TEST(WindowServers, AMemoryLimitEndsTheRunInOneLineOrNotAtAll) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any of the limits";
  XDisplay x(false);
  for (const char* limit : {"300000", "400000", "600000"}) {
    ScratchFolder folder;
    Child show({"--fast", "--display", "window", "--audio", "none", "--wav", folder / "w.wav"},
               EnvironmentOn(x),
               {"/bin/sh", "-c", std::string("ulimit -v ") + limit + "; exec \"$0\" \"$@\""});
    const RunResult r = show.Wait();
    EXPECT_EQ(r.signal, 0) << "ulimit -v " << limit;
    if (r.exit_code == 0) {
      EXPECT_EQ(r.err, "") << "ulimit -v " << limit;
      EXPECT_THAT(folder.Files(), testing::ElementsAre("w.wav"));
    } else {
      EXPECT_THAT(r.ErrLines(), testing::SizeIs(1)) << "ulimit -v " << limit << ": " << r.err;
      EXPECT_THAT(folder.Files(), testing::IsEmpty());
    }
  }
}

// The arguments of the manual page's first example, as a shell would split
// them (the page's "\-" is "-").
std::vector<std::string> FirstExample() {
  std::ifstream page(KV_MANUAL_PAGE);
  bool in_examples = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples || line.rfind(".B ", 0) != 0) continue;
    std::string command = line.substr(3);
    command.erase(std::remove(command.begin(), command.end(), '"'), command.end());
    for (size_t at; (at = command.find("\\-")) != std::string::npos;) command.erase(at, 1);
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    return args;
  }
  return {};
}

TEST(WindowServers, TheManualPagesFirstExampleShowsTheShowInTheTerminalWhereAWindowCouldOpen) {
  std::vector<std::string> args = FirstExample();
  ASSERT_FALSE(args.empty());
  ASSERT_EQ(args.front(), "kvillerbo");
  args.erase(args.begin());
  args.insert(args.end(), {"--audio", "none"});
  XDisplay x(false);
  std::vector<std::string> env = EnvironmentOn(x);
  env.push_back("TERM=xterm-256color");
  PtyChild pty(args, env);
  EXPECT_NE(pty.WaitFor("\x1b[?1049h", 0, seconds(20)), std::string::npos)
      << "not drawn in the terminal";
  EXPECT_FALSE(x.FindShowWindow()) << "a window opened";
  kill(pty.job(), SIGTERM);
  EXPECT_EQ(pty.Wait(), 128 + SIGTERM);
}

}  // namespace
