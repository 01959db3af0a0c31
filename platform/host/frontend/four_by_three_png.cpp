// The 4:3 PNG of the picture.
#include "platform/host/frontend/four_by_three_png.h"

#include "emulator/render/vga_render.h"
#include "platform/host/frontend/rgb_png.h"

bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, const WindowOptions& window) {
  // Scale 0 lets a window fit the screen but gives a file no size, so N becomes 2; a scale of 3
  // gives 960x720.
  const int n = window.scale > 0 ? window.scale : 2;
  const RgbImage image = ScaleImage(RenderGraphics(frame.pixels, frame.palette),
                                    ImageSize{320 * n, 240 * n}, window.scaling);
  return WriteRgbPng(out, image);
}
