// Draws the emulated screen on a terminal with escape sequences: text cells
// in their attribute colours (the CGA palette), the mode 0x13 picture as
// half-block cells (upper pixel in the foreground, lower in the background)
// scaled to fit at 4:3. Colours are sent as 24-bit values, or as the nearest
// of the 256-colour palette's cube and grays for terminals without 24 bits.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/pc/vga_screen.h"
#include "emulator/render/vga_render.h"

struct TerminalSize {
  int rows;
  int columns;
};

enum class TerminalColours { kTrueColour, k256 };

// 24-bit colour if COLORTERM says truecolor or 24bit, else 256 colours.
TerminalColours TerminalColoursFromEnvironment();

// The 256-colour palette's index nearest to a colour (16..255: the 6x6x6
// cube and the 24 grays; the first 16 vary between terminals).
int Nearest256Colour(Rgb colour);

// The picture's size in terminal cells: as wide as fits (at most 320), the
// height giving 4:3 with two pixels a cell.
TerminalSize PictureCells(TerminalSize terminal);

// A whole frame: cursor moves, colours and glyphs, ending with colours
// reset; clear blanks the terminal first (after a mode or size change).
std::string RenderScreen(const VgaScreen& vga, TerminalSize terminal, bool clear,
                         TerminalColours colours = TerminalColours::kTrueColour);
