// --png-4x3: the picture as a 4:3 monitor showed it, 320N x 240N pixels
// (N from --scale, else 2: 640x480), scaled as the window scales it.
#pragma once

#include <cstdio>

#include "emulator/pc/emulated_pc.h"
#include "platform/host/frontend/display_mode.h"

// Writes the PNG to the open stream; false if libpng failed.
bool WriteFourByThreePng(std::FILE* out, const GraphicsFrame& frame, const WindowOptions& window);
