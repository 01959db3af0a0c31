// Coalesced redraws of the emulated screen.
#include "platform/host/frontend/terminal_view.h"

void TerminalView::Changed() {
  TakeResumed();
  dirty_ = true;
  if (std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval) Draw();
}

void TerminalView::Settle() {
  TakeResumed();
  const TerminalSize size = terminal_.Size();
  if (dirty_ || vga_.mode() != last_mode_ || size.rows != last_size_.rows || size.columns != last_size_.columns) Draw();
}

void TerminalView::Draw() {
  const TerminalSize size = terminal_.Size();
  const bool clear = vga_.mode() != last_mode_ || size.rows != last_size_.rows ||
                     size.columns != last_size_.columns;
  terminal_.Write(RenderScreen(vga_, size, clear));
  last_mode_ = vga_.mode();
  last_size_ = size;
  dirty_ = false;
  last_frame_ = std::chrono::steady_clock::now();
}

void TerminalView::TakeResumed() {
  // The terminal was given back and taken again: its screen is the shell's.
  if (terminal_.TakeResumed()) last_mode_ = -1;
}
