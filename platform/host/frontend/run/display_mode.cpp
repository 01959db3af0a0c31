// The choice of display.
#include "platform/host/frontend/run/display_mode.h"

#include <cstdlib>
#include <string_view>

#include "platform/host/frontend/terminal/terminal_abilities.h"
#include "platform/host/frontend/window/show_window.h"

std::unique_ptr<ShowWindow> OpenDisplay(DisplayMode wanted, const WindowOptions& options, bool fast,
                                        bool stdout_is_terminal, DisplayMode* chosen) {
  // Only auto is changed by fast; an explicitly wanted window or terminal stays as asked.
  if (wanted == DisplayMode::kAuto && fast) wanted = DisplayMode::kLines;
  if (wanted == DisplayMode::kWindow || (wanted == DisplayMode::kAuto && DisplayAnnounced())) {
    std::string why;
    // Under auto a failed opening drops the reason and falls through to the choice between
    // terminal and lines.
    std::unique_ptr<ShowWindow> window = ShowWindow::Open(options, &why);
    if (window) {
      *chosen = DisplayMode::kWindow;
      return window;
    }
    if (wanted == DisplayMode::kWindow) throw DisplayUnavailable("--display window: " + why);
  }
  const bool draws = TerminalAbilitiesFromEnvironment().can_draw;
  if (wanted == DisplayMode::kAuto)
    wanted = stdout_is_terminal && draws ? DisplayMode::kTerminal : DisplayMode::kLines;
  // An explicit terminal is tested only for being able to draw, not for stdout being a terminal.
  if (wanted == DisplayMode::kTerminal && !draws) wanted = DisplayMode::kLines;
  *chosen = wanted;
  // Null goes with every mode but kWindow, so the caller reads the mode from *chosen. When this
  // throws, *chosen is left unset.
  return nullptr;
}
