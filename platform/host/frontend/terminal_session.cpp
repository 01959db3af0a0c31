// Alternate screen, cursor and echo, and their restoration.
#include "platform/host/frontend/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/host/frontend/signal_routing.h"
#include "platform/host/frontend/standard_output.h"

namespace {

// Moves the terminal on one descriptor into and out of show mode by writing escape sequences and
// swapping termios settings. The state sits in globals, not in the session object, so that the
// signal functions act on the same terminal as the members. g_fd is the switch: -1 means that none
// is held, and taking it with exchange lets just one of Restore and RestoreTerminalFromSignal do
// the leaving. Suspending keeps g_fd and both saved modes, so resuming can enter again and raise
// g_resumed for TakeResumed.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?2026l\x1b[?25h\x1b[?1049l";
// xterm's title stack: push and pop the window title.
constexpr char kPushTitle[] = "\x1b[22;2t";
constexpr char kPopTitle[] = "\x1b[23;2t";

// What a signal handler needs to put the terminal back.
std::atomic<int> g_fd{-1};
termios g_saved{};
termios g_quiet{};
std::atomic<bool> g_have_saved{false};
std::atomic<bool> g_resumed{false};
std::atomic<bool> g_title_saved{false};
std::atomic<int> g_write_error{0};

// The title the terminal had, if the show changed it.
void PopTitle(int fd) {
  // The exchange makes one push answer to one pop: RestoreTitle followed by Restore pops a single
  // entry.
  if (g_title_saved.exchange(false)) WriteAll(fd, kPopTitle, sizeof kPopTitle - 1);
}

// Back as it was; keys typed meanwhile are dropped with TCSAFLUSH.
void Leave(int fd) {
  PopTitle(fd);
  WriteAll(fd, kLeave, sizeof kLeave - 1);
  if (g_have_saved.load()) tcsetattr(fd, TCSAFLUSH, &g_saved);
}

}  // namespace

TerminalSession::TerminalSession(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) == 0) {
    // Filled before g_have_saved is set, as the flag tells Leave that g_saved can be used.
    g_saved = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
    mode.c_iflag &= static_cast<tcflag_t>(~IXON);
    g_quiet = mode;
    g_have_saved.store(true);
    tcsetattr(fd, TCSANOW, &g_quiet);
  }
  g_write_error.store(0);
  g_title_saved.store(false);
  WriteAll(fd, kEnter, sizeof kEnter - 1);
  g_fd.store(fd);
}

void TerminalSession::Restore() {
  // A handler running after the exchange would find -1 and return with the terminal still in show
  // mode.
  const SignalsHeld held;
  const int fd = g_fd.exchange(-1);
  if (fd < 0) return;
  Leave(fd);
  g_have_saved.store(false);
}

TerminalSize TerminalSession::Size() const {
  winsize size{};
  const int fd = g_fd.load();
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return TerminalSize{size.ws_row, size.ws_col};
  }
  return TerminalSize{25, 80};
}

void TerminalSession::Write(std::string_view bytes) const {
  const SignalsHeld held;
  const int fd = g_fd.load();
  if (fd < 0) return;
  const int error = WriteAll(fd, bytes.data(), bytes.size());
  // Swapped in only over 0, so a later error does not replace the first.
  int none = 0;
  if (error != 0) g_write_error.compare_exchange_strong(none, error);
}

int TerminalSession::WriteError() const { return g_write_error.load(); }

void TerminalSession::SaveTitle() {
  const SignalsHeld held;
  const int fd = g_fd.load();
  if (fd < 0 || g_title_saved.exchange(true)) return;
  WriteAll(fd, kPushTitle, sizeof kPushTitle - 1);
}

void TerminalSession::RestoreTitle() {
  const SignalsHeld held;
  const int fd = g_fd.load();
  if (fd >= 0) PopTitle(fd);
}

bool TerminalSession::TakeResumed() { return g_resumed.exchange(false); }

void RestoreTerminalFromSignal() {
  const int fd = g_fd.exchange(-1);
  if (fd < 0) return;
  Leave(fd);
  g_have_saved.store(false);
}

bool SuspendTerminalFromSignal() {
  const int fd = g_fd.load();
  if (fd < 0) return false;
  PopTitle(fd);
  WriteAll(fd, kLeave, sizeof kLeave - 1);
  // TCSANOW, unlike the TCSAFLUSH in Leave, keeps typed keys across the stop.
  if (g_have_saved.load()) tcsetattr(fd, TCSANOW, &g_saved);
  return true;
}

void ResumeTerminalFromSignal() {
  const int fd = g_fd.load();
  if (fd < 0) return;
  if (g_have_saved.load()) tcsetattr(fd, TCSANOW, &g_quiet);
  WriteAll(fd, kEnter, sizeof kEnter - 1);
  g_resumed.store(true);
}

void DiscardTypedInput() {
  // Flushing from a background process group would bring SIGTTOU.
  if (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp())
    tcflush(STDIN_FILENO, TCIFLUSH);
}
