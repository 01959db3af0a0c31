// PNG output through libpng.
#include "platform/host/frontend/png_snapshot.h"

#include <png.h>

#include <csetjmp>

namespace {

// Only plain data lives in this frame: libpng reports errors by longjmp.
bool WritePng(std::FILE* out, const png_color* palette, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The return point for errors in the libpng calls below. It is set after both structs exist, so
  // this branch can free the two together.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, VgaScreen::kWidth, VgaScreen::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Must come before png_write_info, which writes the palette out with the header.
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Widens the 256 colours to 8 bits, then points one row entry at each line of pixels; the size is
// fixed by VgaScreen, so WritePng takes none.
bool WriteIndexedPng(std::FILE* out, const GraphicsFrame& frame) {
  std::array<png_color, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = png_color{ScaleDacValue(frame.palette[i].red), ScaleDacValue(frame.palette[i].green),
                           ScaleDacValue(frame.palette[i].blue)};
  }
  // Since frame is const, a local supplies the non-const row pointers; it must live until WritePng
  // returns.
  VgaScreen::FrameBuffer pixels = frame.pixels;
  std::array<png_bytep, VgaScreen::kHeight> rows{};
  for (int y = 0; y < VgaScreen::kHeight; ++y) {
    rows[static_cast<size_t>(y)] = pixels.data() + y * VgaScreen::kWidth;
  }
  return WritePng(out, palette.data(), rows.data());
}
