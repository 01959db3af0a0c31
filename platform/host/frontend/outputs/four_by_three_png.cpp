// The 4:3 PNG of the picture.
#include "platform/host/frontend/outputs/four_by_three_png.h"

#include "emulator/render/vga_render.h"
#include "platform/host/frontend/outputs/rgb_png.h"

// Renders the frame, scales it to 320n by 240n and encodes it; scale 3 gives 960x720, zero or less
// gives 640x480.
bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, int scale, Scaling scaling) {
  const int n = scale > 0 ? scale : 2;
  const RgbImage image =
      ScaleImage(RenderGraphics(frame.pixels, frame.palette), ImageSize{320 * n, 240 * n}, scaling);
  return WriteRgbPng(out, image);
}
