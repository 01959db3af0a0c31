// Alternate screen, cursor and echo, and their restoration.
#include "platform/host/frontend/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/host/frontend/signal_routing.h"

namespace {

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?2026l\x1b[?25h\x1b[?1049l";

// What a signal handler needs to put the terminal back.
std::atomic<int> g_fd{-1};
termios g_saved{};
termios g_quiet{};
std::atomic<bool> g_have_saved{false};
std::atomic<bool> g_resumed{false};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Back as it was; keys typed meanwhile are dropped with TCSAFLUSH.
void Leave(int fd) {
  WriteAll(fd, kLeave, sizeof kLeave - 1);
  if (g_have_saved.load()) tcsetattr(fd, TCSAFLUSH, &g_saved);
}

}  // namespace

TerminalSession::TerminalSession(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) == 0) {
    g_saved = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
    g_quiet = mode;
    g_have_saved.store(true);
    tcsetattr(fd, TCSANOW, &g_quiet);
  }
  WriteAll(fd, kEnter, sizeof kEnter - 1);
  g_fd.store(fd);
}

void TerminalSession::Restore() {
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
  if (fd >= 0) WriteAll(fd, bytes.data(), bytes.size());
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
  WriteAll(fd, kLeave, sizeof kLeave - 1);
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
  if (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) tcflush(STDIN_FILENO, TCIFLUSH);
}
