// Alternate screen, cursor and echo, and their restoration.
#include "platform/host/frontend/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?2026l\x1b[?25h\x1b[?1049l";

// What a signal handler needs to put the terminal back.
std::atomic<int> g_fd{-1};
termios g_saved{};
std::atomic<bool> g_have_saved{false};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

TerminalSession::TerminalSession(int fd) : fd_(fd) {
  termios mode{};
  if (tcgetattr(fd_, &mode) == 0) {
    g_saved = mode;
    g_have_saved.store(true);
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(fd_, TCSANOW, &mode);
  }
  WriteAll(fd_, kEnter, sizeof kEnter - 1);
  g_fd.store(fd_);
  active_ = true;
}

void TerminalSession::Restore() {
  if (!active_) return;
  active_ = false;
  g_fd.store(-1);
  WriteAll(fd_, kLeave, sizeof kLeave - 1);
  if (g_have_saved.exchange(false)) tcsetattr(fd_, TCSANOW, &g_saved);
}

TerminalSize TerminalSession::Size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return TerminalSize{size.ws_row, size.ws_col};
  }
  return TerminalSize{25, 80};
}

void TerminalSession::Write(std::string_view bytes) const { WriteAll(fd_, bytes.data(), bytes.size()); }

void RestoreTerminalFromSignal() {
  const int fd = g_fd.exchange(-1);
  if (fd < 0) return;
  WriteAll(fd, kLeave, sizeof kLeave - 1);
  if (g_have_saved.exchange(false)) tcsetattr(fd, TCSANOW, &g_saved);
}
