// The VGA on the page's canvas: the renderer's 4:3 picture (the window's
// rule, nearest-neighbour), scaled here into the canvas's own pixels,
// with black bars if the canvas is not 4:3.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "emulator/pc/vga_screen.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/vga_render.h"

class CanvasView {
 public:
  void Resize(int width, int height);
  // still: nothing blinks (the cursor and blinking text shown steadily).
  void SetStill(bool still) {
    if (still != still_) dirty_ = true;
    still_ = still;
  }
  // Something on the screen changed.
  void Changed() { dirty_ = true; }
  // Draws the screen if it changed, the blink phase did or the canvas was
  // resized; since_start is the emulated time (the VGA's blink counts).
  void Paint(const VgaScreen& vga, std::chrono::nanoseconds since_start);

 private:
  ImageSize size_{640, 480};
  bool dirty_ = true;
  bool still_ = false;
  BlinkPhase shown_blink_{};
  std::vector<uint8_t> rgba_;
};
