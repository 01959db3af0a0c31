// Draws the emulated screen on a terminal with escape sequences: text cells
// in their attribute colours (the CGA palette in 24-bit colour), the mode
// 0x13 picture as half-block cells (upper pixel in the foreground, lower in
// the background) scaled to fit at 4:3.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/pc/vga_screen.h"

struct TerminalSize {
  int rows;
  int columns;
};

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;

  bool operator==(const Rgb&) const = default;
};

// The colour of an attribute's 4-bit colour number.
Rgb CgaColour(uint8_t number);

// The picture's size in terminal cells: as wide as fits (at most 320), the
// height giving 4:3 with two pixels a cell.
TerminalSize PictureCells(TerminalSize terminal);

// A whole frame: cursor moves, colours and glyphs, ending with colours
// reset; clear blanks the terminal first (after a mode or size change).
std::string RenderScreen(const VgaScreen& vga, TerminalSize terminal, bool clear);
