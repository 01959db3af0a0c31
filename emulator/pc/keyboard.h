// The BIOS keyboard: the buffer of waiting keystrokes and Ctrl-Break.
// A break only counts while the program has taken over interrupt 0x1B;
// PressCtrlBreak may be called from another thread or a signal handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

class Keyboard {
 public:
  // A keystroke as int 16h returns it: scan code high, character low.
  void PressKey(uint16_t keystroke) { buffer_.push_back(keystroke); }
  void Flush() { buffer_.clear(); }
  const std::deque<uint16_t>& buffer() const { return buffer_; }

  void HookCtrlBreak() { hooked_.store(true); }
  void Unhook() { hooked_.store(false); }
  bool hooked() const { return hooked_.load(); }

  // Marks a break pending if the program handles breaks; else nothing.
  void PressCtrlBreak() {
    if (hooked_.load()) pending_.store(true);
  }
  bool BreakPending() const { return pending_.load(); }
  void ClearBreak() { pending_.store(false); }

 private:
  std::deque<uint16_t> buffer_;
  std::atomic<bool> hooked_{false};
  std::atomic<bool> pending_{false};
};

static_assert(std::atomic<bool>::is_always_lock_free, "breaks are pressed from a signal handler");
