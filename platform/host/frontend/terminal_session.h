// The user's terminal while the show runs: the alternate screen, a hidden
// cursor and no echo of typed keys; all put back on every way out, also from
// a signal handler (RestoreTerminalFromSignal).
#pragma once

#include <string_view>

#include "platform/host/frontend/screen_render.h"

class TerminalSession {
 public:
  // Takes over the terminal on fd (stdout).
  explicit TerminalSession(int fd);
  ~TerminalSession() { Restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Puts the terminal back; later calls do nothing.
  void Restore();
  // The terminal's size now (80x25 if it does not say).
  TerminalSize Size() const;
  // Writes all of it, retrying after signals.
  void Write(std::string_view bytes) const;

 private:
  int fd_;
  bool active_ = false;
};

// Async-signal-safe: restores a terminal a session holds, if any.
void RestoreTerminalFromSignal();
