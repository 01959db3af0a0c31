// The choice of display.
#include "platform/host/frontend/display_mode.h"

#include <cstdlib>
#include <string_view>

#include "platform/host/frontend/show_window.h"

std::unique_ptr<ShowWindow> OpenDisplay(DisplayMode wanted, const WindowOptions& options, bool fast,
                                        bool stdout_is_terminal, DisplayMode* chosen) {
  // Settled before the window test, so auto with fast never reaches ShowWindow::Open, while an
  // explicit window still does.
  if (wanted == DisplayMode::kAuto && fast) wanted = DisplayMode::kLines;
  if (wanted == DisplayMode::kWindow || (wanted == DisplayMode::kAuto && DisplayAnnounced())) {
    std::string why;
    std::unique_ptr<ShowWindow> window = ShowWindow::Open(options, &why);
    if (window) {
      *chosen = DisplayMode::kWindow;
      return window;
    }
    // Under auto the reason is dropped and the choice falls through to the terminal test.
    if (wanted == DisplayMode::kWindow) throw DisplayUnavailable("--display window: " + why);
  }
  const bool draws = TerminalCanDraw(std::getenv("TERM"));
  if (wanted == DisplayMode::kAuto)
    wanted = stdout_is_terminal && draws ? DisplayMode::kTerminal : DisplayMode::kLines;
  // This changes only an explicit terminal request, as auto has already weighed draws; it falls
  // back without throwing.
  if (wanted == DisplayMode::kTerminal && !draws) wanted = DisplayMode::kLines;
  *chosen = wanted;
  return nullptr;
}

// An unset TERM arrives as null, which must be ruled out before the string_view is built.
bool TerminalCanDraw(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}
