// Live sound reaches the audio device: a run at real speed on SDL's dummy
// driver, whose statistics line (KVILLERBO_AUDIO_STATS) counts the device
// buffers the card's output filled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_kvillerbo.h"

namespace {

TEST(LiveAudio, TheCardsOutputFillsTheDevicesBuffers) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("KVILLERBO_AUDIO_STATS=1");
  Child child({"--display", "lines", "--audio", "auto"}, env);
  // The greeting's lines, then a second into the 4 s pause: the card has
  // sent far more than the cushion by then, so the device plays.
  child.ReadLines(3);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(child.pid(), SIGTERM);
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  std::smatch stats;
  ASSERT_TRUE(std::regex_search(r.err, stats, std::regex("audio: ([0-9]+) device buffers")))
      << r.err;
  EXPECT_GT(std::stoull(stats[1].str()), 0u) << r.err;
}

}  // namespace
