// The text screen as UTF-8 lines (code page 437 shown as Unicode, trailing
// blanks removed), for --screen and for what stays in the terminal.
#pragma once

#include <string>
#include <vector>

#include "emulator/pc/vga_screen.h"

// The 25 rows of the text cells.
std::vector<std::string> TextScreenLines(const VgaScreen& vga);

// The --screen file: the 25 lines, then "cursor ROW COL" (0-based).
std::string TextScreenDump(const VgaScreen& vga);
