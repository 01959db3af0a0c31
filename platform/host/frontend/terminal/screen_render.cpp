// Text and picture frames as terminal output.
#include "platform/host/frontend/terminal/screen_render.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "emulator/cp437.h"

namespace {

// Callers count rows and columns from 0 and the escape sequence counts from 1, so (0, 0) is sent
// as "\x1b[1;1H".
void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Adds only parameters, each with a leading ';', so the caller must already have begun the
// sequence and must end it with 'm'. The selector is 38 for the foreground or 48 for the
// background; the 8-colour form takes 8 off, so index 1 becomes ";31" or ";41". kNone must not get
// here, as it would fall through to the 24-bit form.
void AppendColour(std::string& out, int selector, Rgb c, TerminalColours colours) {
  if (colours == TerminalColours::k8) {
    out += ";" + std::to_string(selector - 8 + Nearest8Colour(c));
    return;
  }
  if (colours == TerminalColours::k256) {
    out += ";" + std::to_string(selector) + ";5;" + std::to_string(Nearest256Colour(c));
    return;
  }
  out += ";" + std::to_string(selector) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) +
         ";" + std::to_string(c.b);
}

// Sets the colours that differ from the ones in effect.
class ColourState {
 public:
  explicit ColourState(TerminalColours colours) : colours_(colours) {}

  void Set(std::string& out, Rgb fg, Rgb bg) {
    if (colours_ == TerminalColours::kNone || (valid_ && fg == fg_ && bg == bg_)) return;
    // The leading 0 resets all attributes, which is why both colours are sent again even when only
    // one has changed.
    out += "\x1b[0";
    AppendColour(out, 38, fg, colours_);
    AppendColour(out, 48, bg, colours_);
    out += "m";
    fg_ = fg;
    bg_ = bg;
    valid_ = true;
  }

 private:
  TerminalColours colours_;
  // False until the first Set, so that a first request for black on black is still sent although
  // it equals the initial fg_ and bg_.
  bool valid_ = false;
  Rgb fg_{};
  Rgb bg_{};
};

void RenderText(std::string& out, const VgaScreen& vga, TerminalSize terminal,
                TerminalColours depth, TerminalCharset charset) {
  const int rows = std::min<int>(vga.rows(), terminal.rows);
  const int columns = std::min<int>(vga.columns(), terminal.columns);
  // Centres a screen smaller than the terminal: 25 rows in 40 start at row 7. A larger screen
  // would give a negative margin, so it starts at 0 and loses its right and bottom edges.
  const int top = std::max(0, (terminal.rows - vga.rows()) / 2);
  const int left = std::max(0, (terminal.columns - vga.columns()) / 2);
  ColourState colours(depth);
  for (int row = 0; row < rows; ++row) {
    MoveTo(out, top + row, left);
    for (int column = 0; column < columns; ++column) {
      const uint16_t cell = vga.Cell(row, column);
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      // The low four bits pick the foreground and the next three the background. Bit 7 is masked
      // off, so 0x1F and 0x9F both give colour 15 on colour 1.
      colours.Set(out, CgaColour(attribute & 0x0F), CgaColour((attribute >> 4) & 0x07));
      const std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(cell & 0xFF));
      if (charset == TerminalCharset::kUtf8) {
        out += glyph;
      } else {
        out += EncodeGlyph(glyph, charset);
      }
    }
  }
}

// A shade of gray as ASCII, from dark to light.
char AsciiShade(Rgb colour) {
  static constexpr char kShades[] = " .:-=+*#%@";
  // The weights add up to 1000, which keeps luma within 0..255.
  const int luma = (colour.r * 299 + colour.g * 587 + colour.b * 114) / 1000;
  // sizeof counts the closing NUL, so sizeof - 2 is the last shade's index, 9. Luma 255 gives '@',
  // and 128 gives 128 * 9 / 255 = 4, '='.
  return kShades[luma * (sizeof kShades - 2) / 255];
}

Rgb Mean(Rgb a, Rgb b) {
  return Rgb{static_cast<uint8_t>((a.r + b.r + 1) / 2), static_cast<uint8_t>((a.g + b.g + 1) / 2),
             static_cast<uint8_t>((a.b + b.b + 1) / 2)};
}

void RenderPicture(std::string& out, const VgaScreen& vga, TerminalSize terminal,
                   TerminalColours depth, TerminalCharset charset) {
  const RgbImage picture = RenderGraphics(vga.frame_buffer(), vga.dac().table());
  const TerminalSize cells = PictureCells(terminal);
  const int top = (terminal.rows - cells.rows) / 2;
  const int left = (terminal.columns - cells.columns) / 2;
  const int pixel_rows = cells.rows * 2;
  // The mean colour of the screen pixels one terminal pixel covers.
  const auto sample = [&](int x, int y) {
    const int x0 = x * VgaScreen::kWidth / cells.columns;
    // Neighbouring ranges meet without gap or overlap. When the terminal has more pixels than the
    // screen, a range can come out empty: with 240 pixel rows over 200, y = 0 gives 0..0. Widening
    // it to one pixel keeps n from being 0 in the division below.
    const int x1 = std::max(x0 + 1, (x + 1) * VgaScreen::kWidth / cells.columns);
    const int y0 = y * VgaScreen::kHeight / pixel_rows;
    const int y1 = std::max(y0 + 1, (y + 1) * VgaScreen::kHeight / pixel_rows);
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    for (int sy = y0; sy < y1; ++sy) {
      for (int sx = x0; sx < x1; ++sx) {
        const Rgb c = picture.At(sx, sy);
        r += c.r;
        g += c.g;
        b += c.b;
      }
    }
    // Adding n / 2 before dividing rounds to the nearest value: a sum of 10 over 4 pixels gives 12
    // / 4 = 3.
    const auto n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    return Rgb{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
               static_cast<uint8_t>((b + n / 2) / n)};
  };
  ColourState colours(depth);
  for (int row = 0; row < cells.rows; ++row) {
    MoveTo(out, top + row, left);
    for (int column = 0; column < cells.columns; ++column) {
      const Rgb upper = sample(column, 2 * row);
      const Rgb lower = sample(column, 2 * row + 1);
      // One character has to stand for both pixels of the cell here, so their mean is shaded.
      if (depth == TerminalColours::kNone) {
        out += AsciiShade(Mean(upper, lower));
      } else if (charset != TerminalCharset::kUtf8) {
        // A space shows only its background, which therefore carries the mean of the two pixels.
        colours.Set(out, Mean(upper, lower), Mean(upper, lower));
        out += ' ';
      } else {
        colours.Set(out, upper, lower);
        out += "\u2580";
      }
    }
  }
}

}  // namespace

int Nearest8Colour(Rgb colour) {
  // The basic colours as the VGA's text mode shows them.
  static constexpr Rgb kBasic[8] = {{0, 0, 0},   {170, 0, 0},   {0, 170, 0},   {170, 85, 0},
                                    {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170}};
  int best = 0;
  // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry is
  // always taken. On a tie the lower index stays.
  int best_distance = 1 << 30;
  for (int i = 0; i < 8; ++i) {
    const int dr = kBasic[i].r - colour.r;
    const int dg = kBasic[i].g - colour.g;
    const int db = kBasic[i].b - colour.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::string EncodeText(std::string_view utf8, TerminalCharset charset) {
  if (charset == TerminalCharset::kUtf8) return std::string(utf8);
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    // The lead byte is taken unconditionally, so every pass moves on even when the text starts
    // with a stray continuation byte. The bytes C3 A9 21 split into C3 A9 and 21.
    size_t next = at + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    out += EncodeGlyph(utf8.substr(at, next - at), charset);
    at = next;
  }
  return out;
}

std::string EncodeGlyph(std::string_view utf8, TerminalCharset charset) {
  if (charset == TerminalCharset::kUtf8) return std::string(utf8);
  // One code point: the glyphs are one each.
  uint32_t point = 0;
  const auto lead = static_cast<unsigned char>(utf8.empty() ? 0 : utf8[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 94 80 starts as 2, becomes 0x94 and then 0x2500, which ends up as "-" below. A
  // sequence cut short uses just the bytes it has.
  point = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length && i < utf8.size(); ++i) point = (point << 6) | (utf8[i] & 0x3F);
  if (point < 0x80) return std::string(1, static_cast<char>(point));
  if (point >= 0xA0 && point <= 0xFF) {
    if (charset == TerminalCharset::kLatin1) return std::string(1, static_cast<char>(point));
    // Latin-1's letters without their accents, its signs as '?'.
    static constexpr char kPlain[] =
        "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
    // The table starts at 0xC0 and has 64 letters, up to 0xFF: 0xE9 is entry 41, 'e'.
    return std::string(1, point >= 0xC0 ? kPlain[point - 0xC0] : '?');
  }
  if (point >= 0x2580 && point <= 0x259F) return "#";
  if (point >= 0x2500 && point <= 0x257F) {
    // The box-drawing block: horizontal, vertical, or a corner or crossing.
    if (point <= 0x2501 || point == 0x2504 || point == 0x2505 || point == 0x2508 ||
        point == 0x2509 || point == 0x2550) {
      return "-";
    }
    if (point <= 0x2503 || point == 0x2506 || point == 0x2507 || point == 0x250A ||
        point == 0x250B || point == 0x2551) {
      return "|";
    }
    return "+";
  }
  return "?";
}

int Nearest256Colour(Rgb colour) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // Each channel can be matched alone because the squared distance is a sum over the channels. A
  // tie keeps the lower level: 115 goes to 95, not 135.
  const auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const auto distance = [&](int r, int g, int b) {
    return (r - colour.r) * (r - colour.r) + (g - colour.g) * (g - colour.g) +
           (b - colour.b) * (b - colour.b);
  };
  const int r = level(colour.r);
  const int g = level(colour.g);
  const int b = level(colour.b);
  int best = 16 + 36 * r + 6 * g + b;
  int best_distance = distance(kLevels[r], kLevels[g], kLevels[b]);
  // A gray replaces the cube colour only when strictly nearer. For (128, 128, 128) the cube offers
  // 135 in each channel, index 102 at distance 147, but gray 12 is exactly 128, so the result is
  // 244.
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    if (distance(v, v, v) < best_distance) {
      best = 232 + i;
      best_distance = distance(v, v, v);
    }
  }
  return best;
}

TerminalSize PictureCells(TerminalSize terminal) {
  // Two pixels a cell and cells twice as tall as wide: columns / (2 * rows)
  // is the picture's width to height, 4:3.
  int columns = std::min({terminal.columns, VgaScreen::kWidth, terminal.rows * 8 / 3});
  // RenderPicture divides by the columns, so a terminal reporting no rows or columns must still
  // give one.
  columns = std::max(columns, 1);
  // Adding 4 rounds to the nearest row. A terminal of 25 rows and 80 columns gives 66 columns,
  // then (198 + 4) / 8 = 25 rows. The inner max keeps the upper bound from falling below 1, which
  // std::clamp requires.
  const int rows = std::clamp((columns * 3 + 4) / 8, 1, std::max(terminal.rows, 1));
  return TerminalSize{rows, columns};
}

std::string RenderScreen(const VgaScreen& vga, TerminalSize terminal, bool clear,
                         TerminalColours colours, TerminalCharset charset) {
  // Terminals that know synchronized output show the frame whole.
  std::string out = "\x1b[?2026h";
  // Colours are reset before the erase because many terminals fill erased cells with the current
  // background.
  if (clear) out += "\x1b[0m\x1b[2J";
  if (vga.text_mode()) {
    RenderText(out, vga, terminal, colours, charset);
  } else if (vga.mode() == VgaScreen::kGraphicsMode) {
    RenderPicture(out, vga, terminal, colours, charset);
  }
  // Closes the synchronized update opened at the start, and is sent in any mode, even when nothing
  // was drawn.
  out += "\x1b[0m\x1b[?2026l";
  return out;
}
