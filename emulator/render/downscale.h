// Scaling to an output smaller than the source along at least one axis,
// so that no stroke of a glyph is lost: along an axis where the output is
// smaller, each output pixel averages the source area it covers; along an
// axis where it is at least as large, the nearest rule of four_by_three.h
// holds (output pixel x shows source pixel floor(x * SW / W)). So every lit
// source pixel adds to the output pixel its centre falls in.
#pragma once

#include "emulator/render/four_by_three.h"
#include "emulator/render/rgb_image.h"

RgbImage Downscale(const RgbImage& source, ImageSize size);
