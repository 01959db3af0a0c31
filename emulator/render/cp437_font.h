// The text mode's glyphs: 256 code page 437 characters of 8x16 pixels, one
// byte a row with the leftmost pixel in bit 7. Generated at build time from
// a bitmap font (see tools/pcf-to-cp437-font.py).
#pragma once

#include <cstdint>

extern const uint8_t kCp437Font[256][16];
