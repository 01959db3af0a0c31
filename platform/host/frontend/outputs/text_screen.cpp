// Text cells to UTF-8.
#include "platform/host/frontend/outputs/text_screen.h"

#include "emulator/cp437.h"

// Reads the screen row by row, turning the low byte of each cell into its glyph and dropping the
// rest of the cell. The dump is built on these lines and adds the cursor position.
std::vector<std::string> TextScreenLines(const VgaScreen& vga) {
  std::vector<std::string> lines;
  for (int row = 0; row < vga.rows(); ++row) {
    std::string line;
    for (int column = 0; column < vga.columns(); ++column) {
      line += Cp437Glyph(static_cast<uint8_t>(vga.Cell(row, column) & 0xFF));
    }
    // In a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string TextScreenDump(const VgaScreen& vga) {
  std::string text;
  for (const std::string& line : TextScreenLines(vga)) text += line + "\n";
  text += "cursor " + std::to_string(vga.cursor_row()) + " " + std::to_string(vga.cursor_column()) +
          "\n";
  return text;
}
