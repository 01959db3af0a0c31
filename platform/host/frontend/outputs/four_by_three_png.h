// --png-4x3: the picture as a 4:3 monitor showed it, 320N x 240N pixels
// (N from --scale, else 2: 640x480), scaled as the window scales it.
#pragma once

#include <cstdio>

#include "emulator/pc/emulated_pc.h"
#include "emulator/render/four_by_three.h"

// Writes the PNG to the open stream (scale 0: 2); false if libpng failed.
bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, int scale, Scaling scaling);
