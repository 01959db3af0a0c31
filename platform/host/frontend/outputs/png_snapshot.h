// The graphics screen as a 320x200 indexed-colour PNG: the frame buffer's
// bytes are the pixels, the colour table (6-bit values scaled to 8 bits,
// v * 255 / 63 rounded) the palette.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "emulator/pc/emulated_pc.h"
#include "emulator/render/vga_render.h"

// The 8-bit form of a 6-bit colour table value, as the renderer has it.
constexpr uint8_t ScaleDacValue(uint8_t v) { return DacTo8Bits(v); }

// Writes the PNG to the open stream; false if libpng failed.
bool WriteIndexedPng(std::FILE* out, const GraphicsFrame& frame);
