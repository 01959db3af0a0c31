// The user's terminal while the show runs: the alternate screen and a hidden
// cursor (where it has them), no echo of typed keys and no flow control (Ctrl-S is a key like
// any other, so output never waits for a Ctrl-Q); all put back on every way
// out, also from a signal handler (RestoreTerminalFromSignal), with the
// title it had if the show changed it, and what was typed meanwhile is
// thrown away so that it does not reach the shell.
#pragma once

#include <string_view>

#include "platform/host/frontend/terminal/screen_render.h"
#include "platform/host/frontend/terminal/terminal_abilities.h"
#include "platform/host/frontend/terminal/terminal_from_signal.h"

class TerminalSession {
 public:
  // Takes over the terminal on fd (stdout), with the sequences it knows
  // (without an alternate screen the screen is cleared on the way out).
  explicit TerminalSession(int fd, const TerminalAbilities& abilities = XtermAbilities());
  ~TerminalSession() { Restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Puts the terminal back; later calls do nothing.
  void Restore();
  // The terminal's size now (80x25 if it does not say).
  TerminalSize Size() const;
  // Writes all of it, retrying after signals; a signal that would leave
  // the terminal is held until the write is whole. A failed write is kept.
  void Write(std::string_view bytes) const;
  // The first failed write's errno, or 0.
  int WriteError() const;
  // Before the title is changed: the terminal's own is pushed on its title
  // stack, to be popped by RestoreTitle or on the way out.
  void SaveTitle();
  void RestoreTitle();
  // True once after the terminal was taken again (after a Ctrl-Z): its
  // screen must be drawn anew.
  bool TakeResumed();
};
