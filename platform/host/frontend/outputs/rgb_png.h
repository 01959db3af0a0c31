// An RGB image as an 8-bit truecolour PNG (the 4:3 picture, the window's
// screenshots).
#pragma once

#include <cstdio>

#include "emulator/render/rgb_image.h"

// Writes the PNG to the open stream; false if libpng failed.
bool WriteRgbPng(std::FILE* out, const RgbImage& image);
