// Ctrl-Break and the keyboard buffer: a break counts only while the program
// has taken over interrupt 0x1B, and may come from another thread.
#include <gtest/gtest.h>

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

TEST(CtrlBreak, MayBePressedFromAnotherThread) {
  EmulatedPc pc(NoCard());
  pc.HookCtrlBreak();
  std::thread presser([&] { pc.PressCtrlBreak(); });
  presser.join();
  EXPECT_TRUE(pc.CtrlBreakPending());
}

TEST(KeyboardBuffer, FlushDiscardsEveryKeystroke) {
  EmulatedPc pc(NoCard());
  pc.keyboard().PressKey(0x1C0D);
  pc.keyboard().PressKey(0x2E03);
  pc.FlushKeyboard();
  EXPECT_TRUE(pc.keyboard().buffer().empty());
}

}  // namespace
