// Renders, scales and hands the canvas's pixels to the page.
#include "platform/web/canvas_view.h"

#include <emscripten.h>

#include <algorithm>

namespace {

// The subarray is a view of rgba_ in the module's memory, not a copy, and the next drawn Paint
// overwrites it.
EM_JS(void, KvPaint, (const uint8_t* rgba, int width, int height),
      { Module.kvHost.paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });

}  // namespace

void CanvasView::Resize(int width, int height) {
  // The floor of 4 by 3 keeps the pixel buffer from being empty when the page reports a zero size.
  const ImageSize size{std::max(width, 4), std::max(height, 3)};
  if (size == size_) return;
  size_ = size;
  dirty_ = true;
}

void CanvasView::Paint(const VgaScreen& vga, std::chrono::nanoseconds since_start) {
  // When still, the phase is constant, so after one drawing only dirty_ causes another.
  const BlinkPhase blink = still_ ? BlinkPhase{true, true} : BlinkPhaseAt(since_start);
  // Blinking shows only in text modes.
  const bool blink_moved =
      vga.text_mode() && (blink.cursor != shown_blink_.cursor || blink.text != shown_blink_.text);
  if (!dirty_ && !blink_moved) return;
  dirty_ = false;
  shown_blink_ = blink;
  const ImageSize fit = LargestFourByThree(size_);
  const RgbImage shown = ScaleImage(RenderVga(vga, blink), fit, Scaling::kNearest);
  rgba_.assign(static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height) * 4, 0);
  // An 800 by 600 fit on a 1000 by 600 canvas gives left 100 and top 0; an odd remainder leaves
  // its extra pixel at the right or bottom.
  const int left = (size_.width - fit.width) / 2;
  const int top = (size_.height - fit.height) / 2;
  // Alpha is set for the bars too, making them opaque black; the copy below writes only red, green
  // and blue.
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
  for (int y = 0; y < fit.height; ++y) {
    const uint8_t* from = shown.Row(y);
    const size_t row_start = static_cast<size_t>(top + y) * static_cast<size_t>(size_.width);
    uint8_t* to = &rgba_[(row_start + static_cast<size_t>(left)) * 4];
    for (int x = 0; x < fit.width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  KvPaint(rgba_.data(), size_.width, size_.height);
}
