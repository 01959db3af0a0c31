// A private X server for window tests: Xvfb on a free display, optionally
// with the openbox window manager, and the X tools the tests drive it with
// (xwd for screenshots, xwininfo to find the show's window, xdotool for
// keys).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulator/render/rgb_image.h"
#include "frontend/run_kvillerbo.h"

extern char** environ;

// How long one X tool (xwd, xwininfo, xprop, xdotool) may take to answer
// before a test gives up on the X server; a loaded machine answers in far
// less.
inline constexpr std::chrono::seconds kXToolLimit{30};

// Runs a shell command that starts with an X tool, under a time limit of
// its own, and returns its standard output; throws if the tool was stopped
// at the limit.
inline std::string Capture(const std::string& command) {
  const std::string limited = "timeout -k 5 " + std::to_string(kXToolLimit.count()) + " " + command;
  std::FILE* pipe = popen(limited.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen " + command);
  std::string out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137)) {
    throw std::runtime_error(command + ": the X server did not answer within " +
                             std::to_string(kXToolLimit.count()) + " s");
  }
  return out;
}

// Runs a shell command under a time limit; its exit code (124: stopped at
// the limit).
inline int RunWithin(std::chrono::seconds limit, const std::string& command) {
  const int status =
      std::system(("timeout -k 5 " + std::to_string(limit.count()) + " " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WindowGeometry {
  int x;  // absolute, of the window's inside
  int y;
  int width;
  int height;
  std::string title;
};

class XDisplay {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  // depth: the screen's bits a pixel (screenshots need 24).
  explicit XDisplay(bool window_manager, int depth = 24) {
    StartServer(depth);
    try {
      if (window_manager) StartWindowManager();
    } catch (...) {
      // Ended here, as no destructor runs: left running, they would hold
      // the test's output open until CTest's time limit.
      Stop();
      throw;
    }
  }
  ~XDisplay() { Stop(); }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& name() const { return name_; }
  // The X server's process (for tests that stop it or take it away).
  pid_t server_pid() const { return xvfb_; }

  // The whole screen.
  RgbImage Screenshot() const {
    std::string dump;
    for (int attempt = 0; attempt < 5 && dump.size() < 100; ++attempt) {
      dump = Capture("xwd -root -silent -display " + name_ + " 2>&1");
    }
    if (dump.size() < 100) throw std::runtime_error("xwd: " + dump);
    return ParseXwd(dump);
  }

  // The show's window (its class is kvillerbo), if it is mapped.
  std::optional<WindowGeometry> FindShowWindow() const {
    const std::string tree = Capture("xwininfo -root -tree -display " + name_ + " 2>/dev/null");
    size_t at = tree.find("(\"kvillerbo\" \"kvillerbo\")");
    if (at == std::string::npos) return std::nullopt;
    const size_t line_start = tree.rfind('\n', at) + 1;
    const size_t line_end = tree.find('\n', at);
    const std::string line = tree.substr(line_start, line_end - line_start);
    WindowGeometry g{};
    const size_t quote = line.find('"');
    g.title = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    int rx = 0;
    int ry = 0;
    if (std::sscanf(line.c_str() + at - line_start + 25, " %dx%d+%d+%d +%d+%d", &g.width, &g.height,
                    &rx, &ry, &g.x, &g.y) != 6) {
      return std::nullopt;
    }
    return g;
  }

  // Waits for the show's window to be mapped (and, with the window
  // manager, managed: visible to xdotool's search). The limit is generous
  // for a loaded or brand-new machine; a passing run waits far less.
  WindowGeometry WaitForShowWindow(std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (auto g = FindShowWindow();
          g && g->width > 0 &&
          RunWithin(kXToolLimit,
                    "env DISPLAY=" + name_ +
                        " xdotool search --onlyvisible --class kvillerbo >/dev/null 2>&1") == 0) {
        return *g;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // What the X server holds, to tell a window never made from one the
    // window manager did not show.
    throw std::runtime_error(
        "the show's window did not appear within " + std::to_string(limit.count()) +
        " s; the X server's windows:\n" +
        Capture("xwininfo -root -tree -display " + name_ + " 2>&1 | head -40"));
  }

  // xdotool with these arguments (e.g. "key ctrl+c"), which must not wait
  // on anything (no --sync: that waits without end).
  void Xdotool(const std::string& args) const {
    const int code =
        RunWithin(kXToolLimit, "env DISPLAY=" + name_ + " xdotool " + args + " >/dev/null 2>&1");
    if (code == 124 || code == 137) {
      throw std::runtime_error("xdotool " + args + ": the X server did not answer within " +
                               std::to_string(kXToolLimit.count()) + " s");
    }
    if (code != 0)
      throw std::runtime_error("xdotool " + args + ": failed with exit code " +
                               std::to_string(code));
  }

  // Asks for the show's window to be width x height and waits until it is
  // (what xdotool's windowsize --sync would wait for, without end); false
  // if the window went away instead.
  bool ResizeShowWindow(int width, int height,
                        std::chrono::seconds limit = std::chrono::seconds(30)) const {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Xdotool("search --class kvillerbo windowsize " + std::to_string(width) + " " +
            std::to_string(height));
    const auto end = std::chrono::steady_clock::now() + limit;
    std::optional<WindowGeometry> g;
    for (;;) {
      g = FindShowWindow();
      if (!g) return false;
      if (g->width == width && g->height == height) return true;
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("xdotool windowsize " + size + ": the window was not resized within " +
                             std::to_string(limit.count()) + " s (it is " +
                             std::to_string(g->width) + "x" + std::to_string(g->height) + ")");
  }

  // The show's window focused, then keys typed into it.
  void TypeIntoShowWindow(const std::string& keys) const {
    // Through the window manager: without one SDL does not take the keys.
    if (wm_ <= 0) throw std::logic_error("typing needs the window manager");
    ActivateShowWindow();
    Xdotool("key --clearmodifiers " + keys);
  }

  // Asks the window manager to activate the show's window and waits until
  // it is the active one (what xdotool's windowactivate --sync would wait
  // for, without end); the request is repeated now and then, in case the
  // window manager passed it by. Generous for a busy machine.
  void ActivateShowWindow(std::chrono::seconds limit = std::chrono::seconds(30)) const {
    const std::string found =
        Capture("env DISPLAY=" + name_ + " xdotool search --class kvillerbo 2>/dev/null");
    const std::string id = found.substr(0, found.find('\n'));
    if (id.empty())
      throw std::runtime_error("xdotool search --class kvillerbo: the show has no window");
    const auto end = std::chrono::steady_clock::now() + limit;
    auto ask_again = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      if (std::chrono::steady_clock::now() >= ask_again) {
        Xdotool("windowactivate " + id);
        ask_again = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      }
      const std::string active =
          Capture("env DISPLAY=" + name_ + " xdotool getactivewindow 2>/dev/null");
      if (active.substr(0, active.find('\n')) == id) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error(
        "xdotool windowactivate: the window manager did not activate the show's window within " +
        std::to_string(limit.count()) + " s");
  }

  // Asks the window manager to close the show's window (Alt+F4). Now and
  // then the window manager lets a first Alt+F4 pass without acting on it,
  // so it is pressed again while the window stays. On a busy machine the
  // window may go while the key is on its way: then it is closed.
  void CloseShowWindow() const {
    for (int attempt = 0; attempt < 3 && FindShowWindow(); ++attempt) {
      try {
        TypeIntoShowWindow("alt+F4");
      } catch (const std::runtime_error&) {
        if (!FindShowWindow()) return;
        throw;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < until) {
        if (!FindShowWindow()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

 private:
  // Xvfb on the first free display; its name in name_.
  void StartServer(int depth) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string screen =
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x" + std::to_string(depth);
    // -noreset: by default the server resets as its last client leaves, and
    // a client connecting then (openbox, while the tests' X tools come and
    // go) cannot open the display.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    xvfb_ = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display's number once it is ready.
    std::string number;
    const auto started = std::chrono::steady_clock::now() + kXToolLimit;
    pollfd ready = {fds[0], POLLIN, 0};
    char c;
    bool timed_out = false;
    for (;;) {
      const int polled = poll(&ready, 1, MillisecondsUntil(started));
      if (polled == 0 || (polled < 0 && errno == EINTR)) {
        if ((timed_out = std::chrono::steady_clock::now() >= started)) break;
        continue;
      }
      if (polled < 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty() || timed_out) {
      Stop();
      throw std::runtime_error(timed_out ? "Xvfb did not report its display within " +
                                               std::to_string(kXToolLimit.count()) + " s"
                                         : "Xvfb did not start");
    }
    name_ = ":" + number;
  }

  void Stop() {
    for (pid_t* pid : {&wm_, &xvfb_}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      int status = 0;
      if (!ReapBefore(*pid, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status)) {
        kill(*pid, SIGKILL);
        ReapBefore(*pid, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status);
      }
      *pid = -1;
    }
    if (!wm_log_.empty()) unlink(wm_log_.c_str());
    wm_log_.clear();
  }

  static pid_t Spawn(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + args[0]);
    }
    return pid;
  }

  void StartWindowManager() {
    char log[] = "/tmp/kvillerbo-openbox-XXXXXX";
    const int log_fd = mkstemp(log);
    if (log_fd >= 0) close(log_fd);
    wm_log_ = log;
    const std::string command =
        "DISPLAY=" + name_ + " HOME=/nonexistent exec openbox --sm-disable >" + wm_log_ + " 2>&1";
    wm_ = Spawn({"sh", "-c", command}, nullptr);
    // Ready once it manages a window: on a brand-new machine openbox
    // announces itself well before it does (its first start is slow), and a
    // window mapped in between is left unshown. A small xclock is the probe.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int ended = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (Capture("xprop -display " + name_ + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
              .find("window id") != std::string::npos) {
        break;
      }
      // An openbox that gave up (it could not open the display): the X
      // server's state says why, rather than a minute's wait for nothing.
      if (waitpid(wm_, &ended, WNOHANG) == wm_) {
        wm_ = -1;
        const bool server_gone = waitpid(xvfb_, &ended, WNOHANG) == xvfb_;
        if (server_gone) xvfb_ = -1;
        throw std::runtime_error(
            "openbox ended at its start on " + name_ + (server_gone ? " (Xvfb had ended)" : "") +
            ": " + Capture("cat " + wm_log_) + "xprop -root: " +
            Capture("xprop -display " + name_ + " -root _NET_SUPPORTING_WM_CHECK 2>&1"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A probe mapped while openbox was still starting may stay unmanaged
    // for good: after a few seconds it is replaced by a new one.
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < end) {
      const pid_t probe = Spawn({"xclock", "-display", name_, "-geometry", "16x16"}, nullptr);
      const auto retry = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(5));
      while (!managed && std::chrono::steady_clock::now() < retry) {
        managed =
            RunWithin(kXToolLimit,
                      "env DISPLAY=" + name_ +
                          " xdotool search --onlyvisible --class xclock >/dev/null 2>&1") == 0 &&
            ManagesAWindow();
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      kill(probe, SIGTERM);
      int status = 0;
      if (!ReapBefore(probe, std::chrono::steady_clock::now() + std::chrono::seconds(10),
                      &status)) {
        kill(probe, SIGKILL);
        ReapBefore(probe, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status);
      }
    }
    if (!managed)
      throw std::runtime_error("openbox did not start on " + name_ + ": " +
                               Capture("cat " + wm_log_));
    // The probe's window has gone from the window manager's list.
    while (ManagesAWindow() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The window manager's list of the windows it manages is not empty.
  bool ManagesAWindow() const {
    return Capture("xprop -display " + name_ + " -root _NET_CLIENT_LIST 2>/dev/null")
               .find("# 0x") != std::string::npos;
  }

  // An xwd dump of a 24-bit TrueColor screen (24 or 32 bits a pixel).
  static RgbImage ParseXwd(const std::string& xwd) {
    const auto word = [&](size_t index) {
      const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + 4 * index;
      return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
             uint32_t{p[3]};
    };
    if (xwd.size() < 100) throw std::runtime_error("no xwd dump");
    const uint32_t header_size = word(0);
    const auto width = static_cast<int>(word(4));
    const auto height = static_cast<int>(word(5));
    const uint32_t byte_order = word(7);
    const uint32_t bits_per_pixel = word(11);
    const uint32_t bytes_per_line = word(12);
    const uint32_t colours = word(19);
    if ((bits_per_pixel != 24 && bits_per_pixel != 32) || word(14) != 0xFF0000 ||
        word(15) != 0xFF00 || word(16) != 0xFF) {
      throw std::runtime_error("xwd: not a 24-bit RGB dump");
    }
    const size_t bytes = bits_per_pixel / 8;
    const size_t data = header_size + colours * 12;
    if (xwd.size() < data + size_t{bytes_per_line} * static_cast<size_t>(height))
      throw std::runtime_error("xwd: short");
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(xwd.data()) + data +
                        size_t{bytes_per_line} * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = row + bytes * static_cast<size_t>(x);
        // LSBFirst: blue, green, red (, pad); MSBFirst: (pad,) red, green, blue.
        const unsigned char* q = p + bytes - 3;
        image.Set(x, y, byte_order == 0 ? Rgb{p[2], p[1], p[0]} : Rgb{q[0], q[1], q[2]});
      }
    }
    return image;
  }

  std::string name_;
  std::string wm_log_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

// The part of a screenshot at a window's inside.
inline RgbImage Crop(const RgbImage& screen, int x0, int y0, int width, int height) {
  RgbImage out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x0 + x;
      const int sy = y0 + y;
      if (sx >= 0 && sy >= 0 && sx < screen.width() && sy < screen.height())
        out.Set(x, y, screen.At(sx, sy));
    }
  }
  return out;
}
