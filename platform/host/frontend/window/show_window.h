// The show in a desktop window through SDL's video: the emulated VGA drawn
// at 4:3 (black bars around it when the window's shape differs), redrawn at
// most ~30 times a second and whenever the blinking changes, and the keys
// of a DOS PC's user:
//   Ctrl-C, Ctrl-Break      the PC's Ctrl-Break, as Ctrl-C is in the terminal
//   Ctrl-Q, closing         the run ends at once (exit code 255)
//   Alt-Enter, F11          fullscreen and back
//   F12                     the picture the window shows as kvillerbo-NNNN.png
// Runs on the program's thread, called from the PC's hooks.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>

#include "emulator/pc/emulated_pc.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/rgb_image.h"
#include "platform/host/frontend/window/held_keys.h"
#include "platform/host/frontend/window/window_options.h"

// DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAnnounced();

class ShowWindow {
 public:
  static constexpr char kTitle[] = "Kvillerbo nummer 1";
  static constexpr char kBreakTitle[] =
      "Ctrl-Break: the show stops after its next line; press again to stop now";
  static constexpr std::chrono::milliseconds kFrameInterval{33};
  static constexpr std::chrono::milliseconds kCatchUpInterval{4};

  // Opens the window, or returns nullptr with the reason in *why.
  static std::unique_ptr<ShowWindow> Open(const WindowOptions& options, std::string* why);
  ~ShowWindow();
  ShowWindow(const ShowWindow&) = delete;
  ShowWindow& operator=(const ShowWindow&) = delete;

  // Shows this PC's screen and sends the keys to it.
  void Attach(EmulatedPc& pc);
  // The hooks that keep the window drawn and its keys handled while the
  // program runs: its screen changes and waits.
  PcHooks Hooks();
  // The screen changed: drawn now if the last frame is old enough.
  void Changed();
  // A quiet moment (a wait): events handled, drawn if anything changed.
  void Settle();
  // Keeps the last screen up for a while after the run, as the monitor did;
  // closing the window or Ctrl-Q, Ctrl-C or Escape ends it sooner. With
  // stops, a while the process was stopped (Ctrl-Z) does not count.
  void Linger(std::chrono::milliseconds limit, const StopAccount* stops = nullptr);

 private:
  ShowWindow(SDL_Window* window, const WindowOptions& options);

  void HandleEvents();
  void HandleKey(const SDL_KeyboardEvent& key);
  void Draw();
  void ToggleFullscreen();
  void SaveScreenshot() const;
  void UpdateTitle();
  // An error from the X server: the window is gone (destroyed by another
  // client). During the show the run ends (exit code 1); in the linger only
  // the linger does.
  void NoticeServerErrors();

  SDL_Window* window_;
  WindowOptions options_;
  EmulatedPc* pc_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_frame_{};
  std::chrono::steady_clock::time_point last_catch_up_{};
  bool dirty_ = true;
  bool lingering_ = false;
  bool linger_over_ = false;
  bool break_title_ = false;
  bool window_lost_ = false;
  // Keys are taken only while the window has the focus, and not those held
  // since before it got it.
  bool focused_ = false;
  HeldKeys held_;
  // The VGA as last drawn and its picture at the window's 4:3 size.
  RgbImage source_;
  RgbImage shown_;
};
