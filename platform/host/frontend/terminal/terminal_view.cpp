// Coalesced redraws of the emulated screen.
#include "platform/host/frontend/terminal/terminal_view.h"

#include <algorithm>
#include <string>

void TerminalView::Changed() {
  TakeResumed();
  dirty_ = true;
  if (std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval) Draw();
}

void TerminalView::Settle() {
  TakeResumed();
  const TerminalSize size = terminal_.Size();
  if (dirty_ || vga_.mode() != last_mode_ || size.rows != last_size_.rows ||
      size.columns != last_size_.columns) {
    Draw();
  } else {
    UpdateBreakNotice(size, false);
  }
}

void TerminalView::Draw() {
  const TerminalSize size = terminal_.Size();
  const bool clear = vga_.mode() != last_mode_ || size.rows != last_size_.rows ||
                     size.columns != last_size_.columns;
  terminal_.Write(RenderScreen(vga_, size, clear, colours_, charset_));
  // A picture frame may cover the notice's row: drawn again with the frame.
  UpdateBreakNotice(size, true);
  last_mode_ = vga_.mode();
  last_size_ = size;
  dirty_ = false;
  last_frame_ = std::chrono::steady_clock::now();
}

void TerminalView::TakeResumed() {
  // The terminal was given back and taken again: its screen (and title) is
  // the shell's.
  if (!terminal_.TakeResumed()) return;
  last_mode_ = -1;
  if (notice_in_title_) notice_shown_ = false;
}

void TerminalView::UpdateBreakNotice(TerminalSize size, bool overdrawn) {
  const bool pending = keyboard_ != nullptr && keyboard_->BreakPending();
  if (pending == notice_shown_ && !(pending && overdrawn && !notice_in_title_)) return;
  // The row below the text area (centred as the text is drawn).
  const int row = std::max(0, (size.rows - vga_.rows()) / 2) + vga_.rows();
  const std::string line = "\x1b[" + std::to_string(row + 1) + ";1H\x1b[0m\x1b[2K";
  if (pending) {
    notice_in_title_ = row >= size.rows;
    if (notice_in_title_) terminal_.SaveTitle();
    terminal_.Write(notice_in_title_ ? std::string("\x1b]2;") + kBreakNotice + "\x07"
                                     : line + kBreakNotice);
  } else if (notice_in_title_) {
    // Cleared, then the terminal's own title back where it keeps a stack.
    terminal_.Write("\x1b]2;\x07");
    terminal_.RestoreTitle();
  } else {
    terminal_.Write(line);
    // The picture may have had that row: drawn whole again.
    if (!vga_.text_mode()) dirty_ = true;
  }
  notice_shown_ = pending;
}
