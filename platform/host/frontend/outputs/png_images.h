// The PNG images the front end writes, all through one libpng writer (8-bit
// rows of RGB pixels, or of palette indices with a 256-entry palette). Each
// writes to an open stream and gives false if libpng failed (the stream's
// own error state may tell why).
#pragma once

#include <cstdio>

#include "emulator/pc/emulated_pc.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/rgb_image.h"

// --png: the graphics screen as a 320x200 indexed-colour PNG; the frame
// buffer's bytes are the pixels, the colour table (6-bit values scaled to
// 8 bits as the renderer scales them, DacTo8Bits) the palette.
bool WriteIndexedPng(std::FILE* out, const GraphicsFrame& frame);

// --png-4x3: the picture as a 4:3 monitor showed it, 320N x 240N pixels
// (N the scale, 2 for 0: 640x480), scaled as the window scales it.
bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, int scale, Scaling scaling);

// An RGB image as an 8-bit truecolour PNG (the window's screenshots).
bool WriteRgbPng(std::FILE* out, const RgbImage& image);
