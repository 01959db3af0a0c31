// Decodes the embedded icon with libpng into RGBA and hands it to SDL.
#include "platform/host/frontend/window/window_icon.h"

#include <png.h>

#include <cstdint>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>

// Decodes the embedded PNG into RGBA pixels and lends them to an SDL surface, which does not copy
// them, so the vector has to outlive it. Rows are width * 4 bytes apart; any failure returns early
// with the icon unset.
void SetWindowIcon(SDL_Window* window) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, kWindowIconPng, kWindowIconPngSize) == 0) return;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return;
  const int width = static_cast<int>(image.width);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), width, static_cast<int>(image.height), 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
