// The PNG images, and the libpng calls behind every one of them.
#include "platform/host/frontend/outputs/png_images.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "emulator/render/vga_render.h"

namespace {

// palette null: rows of RGB; else rows of indices into its 256 colours.
// Only plain data lives in this frame: libpng reports errors by longjmp.
bool WritePng(std::FILE* out, uint32_t width, uint32_t height, const png_color* palette,
              uint8_t* const* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    // No info struct exists yet, so only png is freed.
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in a libpng call below jumps back here with a non-zero value, and this branch frees
  // both structs and reports failure. The jump target has to be set before the first of those
  // calls that can fail.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // png_write_info writes the palette along with the header, so the palette must be set before it.
  // With 256 entries, each 8-bit index has a colour.
  if (palette != nullptr) png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteIndexedPng(std::FILE* out, const GraphicsFrame& frame) {
  std::array<png_color, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = png_color{DacTo8Bits(frame.palette[i].red), DacTo8Bits(frame.palette[i].green),
                           DacTo8Bits(frame.palette[i].blue)};
  }
  // frame is const, while the row table needs pointers to non-const bytes, so they come from a
  // local that lives until WritePng has returned.
  VgaScreen::FrameBuffer pixels = frame.pixels;
  std::array<uint8_t*, VgaScreen::kHeight> rows{};
  for (int y = 0; y < VgaScreen::kHeight; ++y) {
    // Rows follow each other without gaps: at a width of 320, row 2 starts at byte 640.
    rows[static_cast<size_t>(y)] = pixels.data() + y * VgaScreen::kWidth;
  }
  return WritePng(out, VgaScreen::kWidth, VgaScreen::kHeight, palette.data(), rows.data());
}

bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, int scale, Scaling scaling) {
  // Zero and negative scales fall back to 2; a scale of 3 gives 960x720.
  const int n = scale > 0 ? scale : 2;
  const RgbImage image =
      ScaleImage(RenderGraphics(frame.pixels, frame.palette), ImageSize{320 * n, 240 * n}, scaling);
  return WriteRgbPng(out, image);
}

bool WriteRgbPng(std::FILE* out, const RgbImage& image) {
  std::vector<uint8_t*> rows(static_cast<size_t>(image.height()));
  // The cast only fits the row table's type: libpng reads through these pointers and does not
  // write.
  for (int y = 0; y < image.height(); ++y)
    rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(image.Row(y));
  return WritePng(out, static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()),
                  nullptr, rows.data());
}
