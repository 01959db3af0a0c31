// Where the show is shown: a window, the terminal, the show's lines on
// stdout, or nowhere, and the window opened for it. On stdout, a window and
// lines write the show's lines, the terminal its screen, none nothing.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/host/frontend/window/window_options.h"

enum class DisplayMode { kAuto, kWindow, kTerminal, kLines, kNone };

// Whether the mode writes anything on stdout.
inline bool WritesStdout(DisplayMode mode) { return mode != DisplayMode::kNone; }

// "auto", "window", "terminal", "lines", "none". Inline, so that the option parser
// needs none of the window's code.
inline std::optional<DisplayMode> ParseDisplayMode(const std::string& text) {
  if (text == "auto") return DisplayMode::kAuto;
  if (text == "window") return DisplayMode::kWindow;
  if (text == "terminal") return DisplayMode::kTerminal;
  if (text == "lines") return DisplayMode::kLines;
  if (text == "none") return DisplayMode::kNone;
  return std::nullopt;
}

// --display window and no window could be opened.
class DisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ShowWindow;

// Decides the display and opens the window if it is one. auto: a window if
// a display is announced and SDL opens one, else the terminal if stdout is
// one that can draw, else lines; with fast, auto is lines (SDL is not
// touched). A terminal that cannot draw (TERM unset or empty, or one whose
// terminfo entry moves no cursor, as dumb's, or that neither terminfo nor
// the table of known terminals knows) gets lines for terminal too. Throws
// DisplayUnavailable for an explicit window
// that cannot be opened.
std::unique_ptr<ShowWindow> OpenDisplay(DisplayMode wanted, const WindowOptions& options, bool fast,
                                        bool stdout_is_terminal, DisplayMode* chosen);
