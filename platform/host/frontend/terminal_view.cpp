// Coalesced redraws of the emulated screen.
#include "platform/host/frontend/terminal_view.h"

#include <algorithm>
#include <string>

// Turns screen changes into frames, with dirty_ carrying a change that came too soon after the
// last frame until a later Changed or Settle draws it. Draw notes the mode and size it drew for,
// and the next frame clears the terminal when either differs.
void TerminalView::Changed() {
  dirty_ = true;
  if (std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval) Draw();
}

void TerminalView::Settle() {
  const TerminalSize size = terminal_.Size();
  if (dirty_ || size.rows != last_size_.rows || size.columns != last_size_.columns) {
    Draw();
  } else {
    UpdateBreakNotice(size, false);
  }
}

void TerminalView::Draw() {
  const TerminalSize size = terminal_.Size();
  const bool clear = vga_.mode() != last_mode_ || size.rows != last_size_.rows ||
                     size.columns != last_size_.columns;
  terminal_.Write(RenderScreen(vga_, size, clear, colours_));
  UpdateBreakNotice(size, clear);
  last_mode_ = vga_.mode();
  last_size_ = size;
  dirty_ = false;
  last_frame_ = std::chrono::steady_clock::now();
}

void TerminalView::UpdateBreakNotice(TerminalSize size, bool cleared) {
  const bool pending = keyboard_ != nullptr && keyboard_->BreakPending();
  // A cleared screen has lost the notice's row, so it counts as not shown and is written again if
  // still pending; a title survives the clear.
  if (cleared && notice_shown_ && !notice_in_title_) notice_shown_ = false;
  if (pending == notice_shown_) return;
  // The row below the text area (centred as the text is drawn).
  const int row = std::max(0, (size.rows - VgaScreen::kRows) / 2) + VgaScreen::kRows;
  std::string out;
  if (pending) {
    // With 25 text rows, a 30-row terminal gives row 2 + 25 = 27, which fits; a 25-row one gives
    // 25, so the title is used.
    notice_in_title_ = row >= size.rows;
    if (notice_in_title_) {
      out = std::string("\x1b]2;") + kBreakNotice + "\x07";
    } else {
      out = "\x1b[" + std::to_string(row + 1) + ";1H\x1b[0m\x1b[2K" + kBreakNotice;
    }
  } else if (notice_in_title_) {
    out = "\x1b]2;\x07";
  } else {
    out = "\x1b[" + std::to_string(row + 1) + ";1H\x1b[0m\x1b[2K";
  }
  terminal_.Write(out);
  notice_shown_ = pending;
}
