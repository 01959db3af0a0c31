// Ctrl-Break and the keyboard buffer: a break counts only while the program
// has taken over interrupt 0x1B, and may come from another thread (the
// window's, a signal handler) while the program's thread runs. Keystrokes
// are pressed and read on the program's thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "emulator/pc/emulated_pc.h"

namespace {

PcConfig NoCard() {
  PcConfig config;
  config.card.reset();
  return config;
}

TEST(CtrlBreak, CountsOnlyWhileHooked) {
  EmulatedPc pc(NoCard());
  pc.PressCtrlBreak();
  EXPECT_FALSE(pc.CtrlBreakPending()) << "before HookCtrlBreak";

  pc.HookCtrlBreak();
  pc.PressCtrlBreak();
  EXPECT_TRUE(pc.CtrlBreakPending());
  pc.ClearCtrlBreak();
  EXPECT_FALSE(pc.CtrlBreakPending());

  EXPECT_FALSE(pc.vectors_restored());
  pc.RestoreVectors();
  EXPECT_TRUE(pc.vectors_restored());
  pc.PressCtrlBreak();
  EXPECT_FALSE(pc.CtrlBreakPending()) << "after RestoreVectors";
}

// The program's thread sees a break pressed on another thread while that
// thread still runs: the presser stays until the program has seen it.
TEST(CtrlBreak, PressedOnAnotherThreadIsSeenWhileItRuns) {
  EmulatedPc pc(NoCard());
  pc.HookCtrlBreak();
  std::atomic<bool> seen{false};
  std::thread presser([&] {
    pc.PressCtrlBreak();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pc.CtrlBreakPending() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  const bool pending = pc.CtrlBreakPending();
  seen.store(true);
  presser.join();
  EXPECT_TRUE(pending) << "waited 10 s for the break pressed on the other thread";
}

TEST(KeyboardBuffer, FlushDiscardsEveryKeystroke) {
  EmulatedPc pc(NoCard());
  pc.keyboard().PressKey(0x1C0D);
  pc.keyboard().PressKey(0x2E03);
  pc.FlushKeyboard();
  EXPECT_TRUE(pc.keyboard().buffer().empty());
}

}  // namespace
