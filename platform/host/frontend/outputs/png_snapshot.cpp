// The graphics screen as an indexed PNG.
#include "platform/host/frontend/outputs/png_snapshot.h"

#include "platform/host/frontend/outputs/png_writer.h"

// Turns a graphics frame into the two tables WritePng takes: 256 colours widened to 8 bits, and
// one pointer per row into a local pixel buffer. Both tables and the buffer must live until
// WritePng returns.
bool WriteIndexedPng(std::FILE* out, const GraphicsFrame& frame) {
  std::array<PngColour, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] =
        PngColour{ScaleDacValue(frame.palette[i].red), ScaleDacValue(frame.palette[i].green),
                  ScaleDacValue(frame.palette[i].blue)};
  }
  VgaScreen::FrameBuffer pixels = frame.pixels;
  std::array<uint8_t*, VgaScreen::kHeight> rows{};
  for (int y = 0; y < VgaScreen::kHeight; ++y) {
    rows[static_cast<size_t>(y)] = pixels.data() + y * VgaScreen::kWidth;
  }
  return WritePng(out, VgaScreen::kWidth, VgaScreen::kHeight, palette.data(), rows.data());
}
