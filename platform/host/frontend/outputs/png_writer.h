// One PNG written through libpng, for every PNG the front end makes: 8-bit
// rows of RGB pixels, or of palette indices with a 256-entry palette.
#pragma once

#include <cstdint>
#include <cstdio>

struct PngColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// palette null: rows of RGB; else rows of indices into its 256 colours.
// false if libpng failed (the stream's own error state may tell why).
bool WritePng(std::FILE* out, uint32_t width, uint32_t height, const PngColour* palette,
              uint8_t* const* rows);
