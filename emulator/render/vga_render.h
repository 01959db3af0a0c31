// The VGA's state drawn as the monitor showed it, before any scaling:
//   mode 0x13   320x200, each byte through the colour table (6-bit values
//               scaled to 8 bits)
//   text modes  9x16 cells (720x400 for 80 columns): the glyph in the
//               attribute's foreground colour on its background, attribute
//               bit 7 blinking the foreground (the background then takes
//               bits 4-6 only), the line-drawing characters 0xC0..0xDF
//               continued into the ninth column, and the BIOS cursor as
//               lines 13-14 of its cell in the cell's foreground colour;
//               a taller screen (a shorter font) has cells of 14 or 8
//               lines showing lines l * 16 / height of the glyph and cursor
//               (720x392 for 28 rows, 720x400 for 50).
// Anything else draws as a black 320x200.
#pragma once

#include <chrono>
#include <cstdint>

#include "emulator/pc/vga_dac.h"
#include "emulator/pc/vga_screen.h"
#include "emulator/render/rgb_image.h"

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// What blinks is shown (true) or hidden at a moment.
struct BlinkPhase {
  bool cursor = true;
  bool text = true;
};

// The VGA blinks from its 70 Hz frame count: the cursor every 8 frames, the
// blink-attribute text every 16.
BlinkPhase BlinkPhaseAt(std::chrono::nanoseconds since_start);

// The 8-bit form of a 6-bit colour table value, v * 255 / 63 rounded.
constexpr uint8_t DacTo8Bits(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
Rgb DacColour(const DacEntry& entry);
// The text mode's 16 colours (the CGA's).
Rgb CgaColour(uint8_t number);

RgbImage RenderGraphics(const VgaScreen::FrameBuffer& pixels, const DacTable& palette);
RgbImage RenderText(const VgaScreen& vga, BlinkPhase blink);
// Whichever of the two the current mode is.
RgbImage RenderVga(const VgaScreen& vga, BlinkPhase blink);
