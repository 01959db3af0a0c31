// The show drawn live on the user's terminal: redraws after the screen
// changes, at most ~30 times a second, and whenever the terminal's size
// changes or the terminal is taken again after a stop. While a Ctrl-Break
// is pending it says so on the line below the 80x25 area, or in the
// terminal's title when there is no row to spare (the terminal's own title
// saved first and put back after). Colours and glyphs are sent as the
// terminal has them (terminal_abilities.h). Runs on the program's thread,
// called from the PC's hooks.
#pragma once

#include <chrono>

#include "emulator/pc/keyboard.h"
#include "emulator/pc/vga_screen.h"
#include "platform/host/frontend/terminal/terminal_session.h"

class TerminalView {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{33};

  static constexpr char kBreakNotice[] =
      "Ctrl-Break: the show stops after its next line; press again to stop now";

  TerminalView(const VgaScreen& vga, TerminalSession& terminal,
               const TerminalAbilities& abilities = XtermAbilities())
      : vga_(vga), terminal_(terminal), colours_(abilities.colours), charset_(abilities.charset) {}

  // Shows the notice while this keyboard's break is pending.
  void WatchBreak(const Keyboard& keyboard) { keyboard_ = &keyboard; }

  // The screen changed: drawn now if the last frame is old enough.
  void Changed();
  // A quiet moment (a wait): draws what is not yet shown.
  void Settle();
  void Draw();

 private:
  // After a Ctrl-Z and continue, the next frame clears and draws it all.
  void TakeResumed();
  // The notice shown or taken away when the break's state changed, or
  // shown again when a frame was drawn over its row.
  void UpdateBreakNotice(TerminalSize size, bool overdrawn);

  const VgaScreen& vga_;
  TerminalSession& terminal_;
  TerminalColours colours_;
  TerminalCharset charset_;
  const Keyboard* keyboard_ = nullptr;
  bool notice_shown_ = false;
  bool notice_in_title_ = false;
  bool dirty_ = true;
  std::chrono::steady_clock::time_point last_frame_{};
  // What the last frame was drawn for; a change clears the terminal.
  int last_mode_ = -1;
  TerminalSize last_size_{0, 0};
};
