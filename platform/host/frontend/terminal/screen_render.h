// Draws the emulated screen on a terminal with escape sequences: text cells
// in their attribute colours (the CGA palette), the mode 0x13 picture as
// half-block cells (upper pixel in the foreground, lower in the background)
// scaled to fit at 4:3. Colours are sent as 24-bit values, or as the nearest
// of the 256-colour palette's cube and grays, or of the 8 basic colours, or
// not at all, as the terminal has them.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/pc/vga_screen.h"
#include "emulator/render/vga_render.h"
#include "platform/host/frontend/terminal/terminal_abilities.h"

struct TerminalSize {
  int rows;
  int columns;
};

// The 256-colour palette's index nearest to a colour (16..255: the 6x6x6
// cube and the 24 grays; the first 16 vary between terminals).
int Nearest256Colour(Rgb colour);

// The picture's size in terminal cells: as wide as fits (at most 320), the
// height giving 4:3 with two pixels a cell.
TerminalSize PictureCells(TerminalSize terminal);

// The 8 basic colours' index (30 + it, 40 + it) nearest to a colour.
int Nearest8Colour(Rgb colour);

// A glyph's UTF-8 as the terminal's character set has it: itself, its
// Latin-1 byte, or the nearest ASCII ('#' for blocks, '+', '-' and '|' for
// box lines, '?' for the rest).
std::string EncodeGlyph(std::string_view utf8, TerminalCharset charset);
// UTF-8 text, glyph by glyph, as the character set has it.
std::string EncodeText(std::string_view utf8, TerminalCharset charset);

// A whole frame: cursor moves, colours and glyphs, ending with colours
// reset; clear blanks the terminal first (after a mode or size change).
// Without colours the picture is drawn in ASCII shades; without UTF-8 it
// is drawn a cell a pixel in background colours.
std::string RenderScreen(const VgaScreen& vga, TerminalSize terminal, bool clear,
                         TerminalColours colours = TerminalColours::kTrueColour,
                         TerminalCharset charset = TerminalCharset::kUtf8);
