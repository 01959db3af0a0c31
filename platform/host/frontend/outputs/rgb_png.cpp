// An RGB image as a PNG.
#include "platform/host/frontend/outputs/rgb_png.h"

#include <vector>

#include "platform/host/frontend/outputs/png_writer.h"

// Builds a table of pointers to the image's rows and passes it to WritePng with a null palette,
// which selects RGB; no pixels are copied here.
bool WriteRgbPng(std::FILE* out, const RgbImage& image) {
  std::vector<uint8_t*> rows(static_cast<size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y)
    rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(image.Row(y));
  return WritePng(out, static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()),
                  nullptr, rows.data());
}
