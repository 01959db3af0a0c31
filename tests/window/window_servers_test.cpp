// A window run and the servers it depends on: no GL context is asked for
// (the window is drawn in software), so a memory limit does not break it;
// the manual page's first example shows the show in the terminal even where
// a window could open.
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
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any of the limits";
  XDisplay x(false);
  for (const char* limit : {"300000", "400000", "600000"}) {
    ScratchFolder folder;
    Child show({"--fast", "--display", "window", "--audio", "none", "--wav", folder / "w.wav"}, EnvironmentOn(x),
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
  EXPECT_NE(pty.WaitFor("\x1b[?1049h", 0, seconds(20)), std::string::npos) << "not drawn in the terminal";
  EXPECT_FALSE(x.FindShowWindow()) << "a window opened";
  kill(pty.job(), SIGTERM);
  EXPECT_EQ(pty.Wait(), 128 + SIGTERM);
}

}  // namespace
