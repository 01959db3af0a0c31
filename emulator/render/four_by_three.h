// The screen at 4:3 as a monitor showed it, for every output that shows it
// (window, screenshots, PNG files). An output image of W x H (W:H = 4:3)
// from a source of SW x SH (320x200 or 720x400): with nearest-neighbour
// scaling output pixel (x, y) shows source pixel
// (floor(x * SW / W), floor(y * SH / H)), except along an axis where the
// output is smaller than the source: there it averages the source area the
// output pixel covers (downscale.h), so that no glyph stroke is lost.
// Smooth scaling averages the source area the output pixel covers.
#pragma once

#include "emulator/render/rgb_image.h"

struct ImageSize {
  int width;
  int height;

  bool operator==(const ImageSize&) const = default;
};

enum class Scaling { kNearest, kSmooth };

// The largest 4k x 3k that fits: 0x0 when not even 4x3 does.
ImageSize LargestFourByThree(ImageSize bounds);

// The window's first size: 320N x 240N for scale N > 0, else 960x720; or,
// when that does not fit the usable screen area, the largest 320k x 240k
// that does (at least 320x240).
ImageSize InitialWindowSize(ImageSize usable_screen, int scale);

RgbImage ScaleImage(const RgbImage& source, ImageSize size, Scaling scaling);
