// Text and picture frames as terminal output.
#include "platform/host/frontend/screen_render.h"

#include <algorithm>
#include <array>

#include "platform/host/cp437.h"

namespace {

// Builds one terminal frame as a string of escape sequences and glyphs. RenderScreen picks the
// text or the picture path from the current mode, and both append to the same buffer, centre their
// output and share no state between frames. Each path starts a fresh ColourState, so a frame's
// first cell sets its colours and later cells do so on a change. Rows and columns count from 0 in
// here, and MoveTo adds the 1 that terminals expect.
void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void AppendColour(std::string& out, int selector, Rgb c) {
  out += ";" + std::to_string(selector) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

// Sets the colours that differ from the ones in effect.
class ColourState {
 public:
  // Starts from a reset and sends both colours even if one changed. Until the first call valid_ is
  // false, so colours equal to the zeroed fields are still sent.
  void Set(std::string& out, Rgb fg, Rgb bg) {
    if (valid_ && fg == fg_ && bg == bg_) return;
    out += "\x1b[0";
    AppendColour(out, 38, fg);
    AppendColour(out, 48, bg);
    out += "m";
    fg_ = fg;
    bg_ = bg;
    valid_ = true;
  }

 private:
  bool valid_ = false;
  Rgb fg_{};
  Rgb bg_{};
};

void RenderText(std::string& out, const VgaScreen& vga, TerminalSize terminal) {
  // A terminal smaller than the screen crops it at the right and bottom; the offsets below stay at
  // 0 instead of going negative.
  const int rows = std::min(VgaScreen::kRows, terminal.rows);
  const int columns = std::min<int>(vga.columns(), terminal.columns);
  const int top = std::max(0, (terminal.rows - VgaScreen::kRows) / 2);
  const int left = std::max(0, (terminal.columns - vga.columns()) / 2);
  ColourState colours;
  for (int row = 0; row < rows; ++row) {
    MoveTo(out, top + row, left);
    for (int column = 0; column < columns; ++column) {
      const uint16_t cell = vga.Cell(row, column);
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      // Attribute 0x1F gives foreground 15 on background 1. Bit 7 is masked off, so 0x9F looks the
      // same.
      colours.Set(out, CgaColour(attribute & 0x0F), CgaColour((attribute >> 4) & 0x07));
      out += Cp437Glyph(static_cast<uint8_t>(cell & 0xFF));
    }
  }
}

void RenderPicture(std::string& out, const VgaScreen& vga, TerminalSize terminal) {
  std::array<Rgb, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    const DacEntry& e = vga.dac().table()[i];
    // Stretches 0..63 to 0..255, rounded to nearest: 32 becomes 8191 / 63 = 130, and 63 becomes
    // 255.
    const auto scale = [](uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); };
    palette[i] = Rgb{scale(e.red), scale(e.green), scale(e.blue)};
  }
  const TerminalSize cells = PictureCells(terminal);
  const int top = (terminal.rows - cells.rows) / 2;
  const int left = (terminal.columns - cells.columns) / 2;
  const int pixel_rows = cells.rows * 2;
  // The mean colour of the screen pixels one terminal pixel covers.
  const auto sample = [&](int x, int y) {
    const int x0 = x * VgaScreen::kWidth / cells.columns;
    // At least one source pixel is taken even when the picture is enlarged, which also keeps n
    // below from being zero.
    const int x1 = std::max(x0 + 1, (x + 1) * VgaScreen::kWidth / cells.columns);
    const int y0 = y * VgaScreen::kHeight / pixel_rows;
    const int y1 = std::max(y0 + 1, (y + 1) * VgaScreen::kHeight / pixel_rows);
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    for (int sy = y0; sy < y1; ++sy) {
      for (int sx = x0; sx < x1; ++sx) {
        const Rgb& c = palette[vga.Pixel(sx, sy)];
        r += c.r;
        g += c.g;
        b += c.b;
      }
    }
    const auto n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    // Adding n / 2 rounds the mean to nearest instead of down.
    return Rgb{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
               static_cast<uint8_t>((b + n / 2) / n)};
  };
  ColourState colours;
  for (int row = 0; row < cells.rows; ++row) {
    MoveTo(out, top + row, left);
    for (int column = 0; column < cells.columns; ++column) {
      colours.Set(out, sample(column, 2 * row), sample(column, 2 * row + 1));
      out += "\u2580";
    }
  }
}

}  // namespace

Rgb CgaColour(uint8_t number) {
  static const Rgb kColours[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  return kColours[number & 0x0F];
}

TerminalSize PictureCells(TerminalSize terminal) {
  // Two pixels a cell and cells twice as tall as wide: columns / (2 * rows)
  // is the picture's width to height, 4:3.
  int columns = std::min({terminal.columns, VgaScreen::kWidth, terminal.rows * 8 / 3});
  // A terminal reporting no columns still yields one, since RenderPicture divides by this number.
  columns = std::max(columns, 1);
  // For 24 rows by 80 columns, the height limits the width to 24 * 8 / 3 = 64, and (192 + 4) / 8
  // gives back 24 rows.
  const int rows = std::clamp((columns * 3 + 4) / 8, 1, std::max(terminal.rows, 1));
  return TerminalSize{rows, columns};
}

std::string RenderScreen(const VgaScreen& vga, TerminalSize terminal, bool clear) {
  // Terminals that know synchronized output show the frame whole.
  std::string out = "\x1b[?2026h";
  // Colours are reset before the erase because many terminals fill the erased area with the
  // current background.
  if (clear) out += "\x1b[0m\x1b[2J";
  if (vga.text_mode()) {
    RenderText(out, vga, terminal);
  } else if (vga.mode() == VgaScreen::kGraphicsMode) {
    RenderPicture(out, vga, terminal);
  }
  out += "\x1b[0m\x1b[?2026l";
  return out;
}
