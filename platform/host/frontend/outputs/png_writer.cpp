// The libpng calls behind every PNG of the front end.
#include "platform/host/frontend/outputs/png_writer.h"

#include <png.h>

#include <csetjmp>

// Drives libpng through one complete image: create the structs, set the jump target, describe the
// image, write it, free the structs. A palette pointer selects indexed colour and null selects
// RGB. Callers pass PngColour, so they need no libpng header.
static_assert(sizeof(PngColour) == sizeof(png_color), "a palette passes to libpng as it is");

// Only plain data lives in this frame: libpng reports errors by longjmp.
bool WritePng(std::FILE* out, uint32_t width, uint32_t height, const PngColour* palette,
              uint8_t* const* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Errors in the libpng calls below return here with a non-zero value, so both structs are freed
  // on this path too.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The cast relies on PngColour keeping its bytes in png_color's order: red, green, blue.
  if (palette != nullptr) png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette), 256);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
