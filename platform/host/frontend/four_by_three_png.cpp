// The 4:3 PNG of the picture.
#include "platform/host/frontend/four_by_three_png.h"

#include <cstdio>
#include <stdexcept>

#include "platform/host/frontend/rgb_png.h"
#include "platform/host/render/vga_render.h"

void WriteFourByThreePng(OutputFile& file, const GraphicsFrame* frame, const WindowOptions& window) {
  if (frame == nullptr) {
    file.Discard();
    std::fprintf(stderr, "kvillerbo: --png-4x3: the graphics screen was never shown; no file written\n");
    return;
  }
  const int n = window.scale > 0 ? window.scale : 2;
  const RgbImage image =
      ScaleImage(RenderGraphics(frame->pixels, frame->palette), ImageSize{320 * n, 240 * n}, window.scaling);
  if (!WriteRgbPng(file.stream(), image)) throw std::runtime_error("writing " + file.path() + ": libpng failed");
  file.Commit();
}
