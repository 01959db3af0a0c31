// SDL is opened only for a window or live sound: a run in virtual time
// loads none of it, and where the library cannot be loaded a window is an
// error (exit 2) and live sound falls back to silence, each saying why.
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/host/frontend/window/sdl_library.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The file names of the libraries loaded in this process.
std::set<std::string> LoadedLibraries() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (!path.empty())
          static_cast<std::set<std::string>*>(data)->insert(path.substr(path.rfind('/') + 1));
        return 0;
      },
      &names);
  return names;
}

// What SDL brings: the libraries its loading adds to this process, which
// has those of the front end already; empty if SDL cannot be loaded.
std::vector<std::string> LibrariesSdlBrings() {
  const std::set<std::string> before = LoadedLibraries();
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {};
  std::vector<std::string> brought;
  for (const std::string& name : LoadedLibraries()) {
    if (before.count(name) == 0) brought.push_back(name);
  }
  dlclose(library);
  return brought;
}

TEST(SdlLoading, ARunInVirtualTimeLoadsNoneOfIt) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("LD_DEBUG=files");
  const RunResult r = RunKvillerbo({"--fast", "--audio", "auto", "--display", "auto"}, env);
  EXPECT_EQ(r.exit_code, 0);
  // The loader's report names what it loads: the resampler, but no SDL,
  // and none of the libraries SDL would have brought with it.
  EXPECT_THAT(r.err, HasSubstr("file=libsoxr"));
  EXPECT_THAT(r.err, Not(HasSubstr("libSDL2")));
  for (const std::string& name : LibrariesSdlBrings()) {
    EXPECT_THAT(r.err, Not(HasSubstr("file=" + name + " "))) << name;
  }
}

// Where the loader finds SDL, or "" if it does not.
std::string SdlPath() {
  void* library = dlopen(kSdlLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return {};
  link_map* map = nullptr;
  std::string path;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
  dlclose(library);
  return path;
}

// kvillerbo in a mount namespace of its own where SDL's file is empty.
class WithoutSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "hiding a library needs root (a private bind mount)";
    path_ = SdlPath();
    if (path_.empty()) GTEST_SKIP() << "SDL is not installed";
    if (std::system("unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "no private mount namespace here";
  }
  std::vector<std::string> Wrapper() const {
    return {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
            "mount --bind /dev/null '" + path_ + "' && exec \"$0\" \"$@\""};
  }
  std::string path_;
};

TEST_F(WithoutSdl, AWindowIsAnErrorThatSaysSo) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("DISPLAY=:997");
  Child child({"--fast", "--display", "window"}, env, Wrapper());
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err,
              HasSubstr("--display window: no window could be opened (SDL 2 could not be loaded"));
}

TEST_F(WithoutSdl, LiveSoundFallsBackToSilence) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("SDL_AUDIODRIVER=dummy");
  // At real speed: the notice comes before the show's first line, and the
  // run is stopped there.
  Child child({"--display", "lines", "--audio", "auto"}, env, Wrapper());
  child.ReadLines(1);
  kill(child.pid(), SIGTERM);
  const RunResult r = child.Wait();
  EXPECT_THAT(r.out, HasSubstr("Kvillerbo nummer 1"));
  EXPECT_THAT(r.err, HasSubstr("no audio device (SDL 2 could not be loaded"));
  EXPECT_THAT(r.err, HasSubstr("the show runs silent"));
}

}  // namespace
