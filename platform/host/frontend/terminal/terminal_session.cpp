// Alternate screen, cursor and echo, and their restoration.
#include "platform/host/frontend/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/signals/signal_routing.h"

namespace {

// The terminal's own sequences to take it and give it back, kept where a
// signal handler can write them.
struct Sequence {
  char bytes[256];
  size_t size;
};
Sequence g_enter{};
Sequence g_leave{};

void Keep(Sequence& sequence, const std::string& bytes) {
  sequence.size = std::min(bytes.size(), sizeof sequence.bytes);
  std::copy_n(bytes.data(), sequence.size, sequence.bytes);
}

void Send(int fd, const Sequence& sequence) { WriteAll(fd, sequence.bytes, sequence.size); }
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
  if (g_title_saved.exchange(false)) WriteAll(fd, kPopTitle, sizeof kPopTitle - 1);
}

// Back as it was; keys typed meanwhile are dropped with TCSAFLUSH.
void Leave(int fd) {
  PopTitle(fd);
  Send(fd, g_leave);
  if (g_have_saved.load()) tcsetattr(fd, TCSAFLUSH, &g_saved);
}

}  // namespace

TerminalSession::TerminalSession(int fd, const TerminalAbilities& abilities) {
  Keep(g_enter, abilities.enter_screen + abilities.hide_cursor + "\x1b[2J");
  // Without an alternate screen the show's last frame is cleared away, so
  // that the last screen's lines are left on a clean one.
  Keep(g_leave, "\x1b[0m\x1b[?2026l" + abilities.show_cursor +
                    (abilities.leave_screen.empty() ? std::string("\x1b[H\x1b[2J")
                                                    : abilities.leave_screen));
  termios mode{};
  if (tcgetattr(fd, &mode) == 0) {
    g_saved = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
    mode.c_iflag &= static_cast<tcflag_t>(~IXON);
    g_quiet = mode;
    g_have_saved.store(true);
    tcsetattr(fd, TCSANOW, &g_quiet);
  }
  g_write_error.store(0);
  g_title_saved.store(false);
  Send(fd, g_enter);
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
  if (fd < 0) return;
  const int error = WriteAll(fd, bytes.data(), bytes.size());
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
  Send(fd, g_leave);
  if (g_have_saved.load()) tcsetattr(fd, TCSANOW, &g_saved);
  return true;
}

void ResumeTerminalFromSignal() {
  const int fd = g_fd.load();
  if (fd < 0) return;
  if (g_have_saved.load()) tcsetattr(fd, TCSANOW, &g_quiet);
  Send(fd, g_enter);
  g_resumed.store(true);
}

void DiscardTypedInput() {
  if (isatty(STDIN_FILENO) == 0 || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  // What the terminal is still sending (a paste it has not finished) is
  // read and dropped until it has been quiet a while, then the rest is
  // flushed. The terminal's mode is left as it is: changing it waits for
  // its output, which Ctrl-S may hold.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  char dropped[4096];
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent_ms =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    const long long left_ms = kTypedInputDrain.count() - spent_ms;
    if (left_ms <= 0) break;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(std::min<long long>(left_ms, kTypedInputQuiet.count()))) <= 0)
      break;
    if (read(STDIN_FILENO, dropped, sizeof dropped) <= 0) break;
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
}
