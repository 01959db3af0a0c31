// A sound server that never answers (a socket that is listened on but never
// served, as a stopped server's is): the show starts silent once the audio
// device has had its time to open, saying so, and a signal meanwhile ends
// the run at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "run_kvillerbo.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

// A PulseAudio server's socket that takes connections into its backlog and
// never answers them.
class FrozenSoundServer {
 public:
  explicit FrozenSoundServer(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 64) != 0) {
      throw std::runtime_error("cannot listen on " + path);
    }
  }
  ~FrozenSoundServer() { close(fd_); }
  FrozenSoundServer(const FrozenSoundServer&) = delete;
  FrozenSoundServer& operator=(const FrozenSoundServer&) = delete;

 private:
  int fd_ = -1;
};

std::vector<std::string> EnvironmentFor(const ScratchFolder& folder) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("SDL_AUDIODRIVER=pulseaudio");
  env.push_back("PULSE_SERVER=unix:" + folder / "pulse");
  return env;
}

const std::vector<std::string> kLiveSound = {"--display", "lines", "--audio", "auto"};

TEST(FrozenSoundServer, TheShowStartsSilentAfterTheDevicesTimeToOpen) {
  ScratchFolder folder;
  const FrozenSoundServer server(folder / "pulse");
  Child show(kLiveSound, EnvironmentFor(folder));
  // The greeting's first lines, within the device's 5 s and a busy
  // machine's margin.
  show.ReadLines(2, seconds(15));
  kill(show.pid(), SIGTERM);
  const RunResult r = show.Wait(seconds(15));
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_THAT(
      r.err,
      HasSubstr("kvillerbo: no audio device (the sound server did not answer within 5 s); the show "
                "runs silent"));
}

TEST(FrozenSoundServer, ASignalWhileTheDeviceOpensEndsTheRunAtOnce) {
  for (int signal : {SIGTERM, SIGHUP}) {
    ScratchFolder folder;
    const FrozenSoundServer server(folder / "pulse");
    Child show({"--display", "lines", "--audio", "auto", "--wav", folder / "w.wav"},
               EnvironmentFor(folder));
    std::this_thread::sleep_for(milliseconds(1500));
    const auto sent = std::chrono::steady_clock::now();
    kill(show.pid(), signal);
    const RunResult r = show.Wait(seconds(15));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(3)) << "signal " << signal;
    EXPECT_EQ(r.exit_code, 128 + signal);
    EXPECT_THAT(r.out, testing::Not(HasSubstr("Välkomna")));
    EXPECT_THAT(folder.Files(), testing::ElementsAre("pulse")) << "no output, whole or part";
  }
}

}  // namespace
