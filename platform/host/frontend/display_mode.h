// Where the show is shown: a window, the terminal, or nowhere (the show's
// lines on stdout), and how the window starts.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/host/render/four_by_three.h"

enum class DisplayMode { kAuto, kWindow, kTerminal, kNone };

// "auto", "window", "terminal", "none". Inline, so that the option parser
// needs none of the window's code.
inline std::optional<DisplayMode> ParseDisplayMode(const std::string& text) {
  if (text == "auto") return DisplayMode::kAuto;
  if (text == "window") return DisplayMode::kWindow;
  if (text == "terminal") return DisplayMode::kTerminal;
  if (text == "none") return DisplayMode::kNone;
  return std::nullopt;
}

struct WindowOptions {
  // 0: 960x720, or smaller to fit the screen.
  int scale = 0;
  bool fullscreen = false;
  Scaling scaling = Scaling::kNearest;
};

// --display window and no window could be opened.
class DisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ShowWindow;

// Decides the display and opens the window if it is one. auto: a window if
// a display is announced and SDL opens one, else the terminal if stdout is
// one, else none; with fast, auto is none (SDL is not touched). Throws
// DisplayUnavailable for an explicit window that cannot be opened.
std::unique_ptr<ShowWindow> OpenDisplay(DisplayMode wanted, const WindowOptions& options, bool fast,
                                        bool stdout_is_terminal, DisplayMode* chosen);
