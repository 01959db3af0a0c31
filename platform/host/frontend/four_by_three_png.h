// --png-4x3: the picture as a 4:3 monitor showed it, 320N x 240N pixels
// (N from --scale, else 2: 640x480), scaled as the window scales it.
#pragma once

#include "platform/host/frontend/display_mode.h"
#include "platform/host/frontend/output_file.h"
#include "platform/host/pc/emulated_pc.h"

// Writes and commits the file, or discards it with a line on stderr when
// the picture was never shown (frame nullptr); throws std::runtime_error if
// the PNG cannot be written.
void WriteFourByThreePng(OutputFile& file, const GraphicsFrame* frame, const WindowOptions& window);
