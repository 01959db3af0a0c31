// The show drawn live on the user's terminal: redraws after the screen
// changes, at most ~30 times a second, and whenever the terminal's size
// changes or the terminal is taken again after a stop. Runs on the
// program's thread, called from the PC's hooks.
#pragma once

#include <chrono>

#include "platform/host/frontend/terminal_session.h"
#include "platform/host/pc/vga_screen.h"

class TerminalView {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{33};

  TerminalView(const VgaScreen& vga, TerminalSession& terminal) : vga_(vga), terminal_(terminal) {}

  // The screen changed: drawn now if the last frame is old enough.
  void Changed();
  // A quiet moment (a wait): draws what is not yet shown.
  void Settle();
  void Draw();

 private:
  // After a Ctrl-Z and continue, the next frame clears and draws it all.
  void TakeResumed();

  const VgaScreen& vga_;
  TerminalSession& terminal_;
  bool dirty_ = true;
  std::chrono::steady_clock::time_point last_frame_{};
  // What the last frame was drawn for; a change clears the terminal.
  int last_mode_ = -1;
  TerminalSize last_size_{0, 0};
};
