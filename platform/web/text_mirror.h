// The text screen's lines handed to the page as text (UTF-8, trailing
// blanks removed), for the page's live region; in graphics mode none.
// Sent only when they differ from the last sent.
#pragma once

#include <string>

#include "emulator/pc/vga_screen.h"

class TextMirror {
 public:
  // Something on the screen changed.
  void Changed() { dirty_ = true; }
  void Update(const VgaScreen& vga);
  // The next Update sends whatever the screen holds (a new run).
  void Reset();

 private:
  bool dirty_ = true;
  bool sent_ = false;
  std::string last_;
};
