// RGB PNG output through libpng.
#include "platform/host/frontend/rgb_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

// The row pointers are gathered before setjmp, so a later longjmp skips no destructor of theirs.
// The const_cast is there because libpng's row type is not const; writing only reads the rows.
bool WriteRgbPng(std::FILE* out, const RgbImage& image) {
  std::vector<png_bytep> rows(static_cast<size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.Row(y));
  // Only plain data from here on: libpng reports errors by longjmp.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The first pass returns 0; a libpng error in any call below comes back here with another value,
  // and both structs are freed.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // The stream is neither flushed nor closed here, so a write error still in its buffer shows only
  // later.
  return true;
}
