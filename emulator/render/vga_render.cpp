// Text cells and the graphics frame to RGB pixels.
#include "emulator/render/vga_render.h"

#include "emulator/render/cp437_font.h"

namespace {

// Both cursor bounds are glyph lines of 16, not cell lines. In an 8-line cell the sampled glyph
// lines are 0, 2, ... 14, so just 14 falls in the range and the cursor is one line thick; a
// 14-line cell still shows two.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
constexpr uint8_t kBlinkBit = 0x80;

bool ContinuesIntoNinthColumn(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

}  // namespace

// Multiplying by 70 before dividing keeps the fraction of a second. At 200 ms the frame is 14: 14
// / 8 is odd, so the cursor is hidden, while 14 / 16 is 0, so the text is shown.
BlinkPhase BlinkPhaseAt(std::chrono::nanoseconds since_start) {
  const auto frame = since_start.count() * 70 / 1'000'000'000;
  return BlinkPhase{(frame / 8) % 2 == 0, (frame / 16) % 2 == 0};
}

Rgb DacColour(const DacEntry& entry) {
  return Rgb{DacTo8Bits(entry.red), DacTo8Bits(entry.green), DacTo8Bits(entry.blue)};
}

Rgb CgaColour(uint8_t number) {
  static const Rgb kColours[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  // The mask keeps any byte inside the table: 0x1F picks entry 15.
  return kColours[number & 0x0F];
}

RgbImage RenderGraphics(const VgaScreen::FrameBuffer& pixels, const DacTable& palette) {
  RgbImage image(VgaScreen::kWidth, VgaScreen::kHeight);
  Rgb colours[256];
  // Converting the palette once leaves a plain lookup for each pixel.
  for (size_t i = 0; i < 256; ++i) colours[i] = DacColour(palette[i]);
  uint8_t* out = image.data();
  // Nothing bounds the writes through out, so the frame must not hold more than kWidth * kHeight
  // bytes.
  for (const uint8_t index : pixels) {
    *out++ = colours[index].r;
    *out++ = colours[index].g;
    *out++ = colours[index].b;
  }
  return image;
}

RgbImage RenderText(const VgaScreen& vga, BlinkPhase blink) {
  const int columns = vga.columns();
  const int rows = vga.rows();
  // A shorter font's cell shows the 16-line glyph's lines spread over it.
  const int cell_height = vga.font_height();
  RgbImage image(columns * kCellWidth, rows * cell_height);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const uint16_t cell = vga.Cell(row, column);
      const auto character = static_cast<uint8_t>(cell & 0xFF);
      // A cell of 0x1E41 is character 0x41 with attribute 0x1E: colour 14 on colour 1.
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      const Rgb background = CgaColour((attribute >> 4) & 0x07);
      const Rgb foreground = CgaColour(attribute & 0x0F);
      const bool shown = (attribute & kBlinkBit) == 0 || blink.text;
      const bool cursor = blink.cursor && row == vga.cursor_row() && column == vga.cursor_column();
      for (int line = 0; line < cell_height; ++line) {
        const int glyph_line = line * kCellHeight / cell_height;
        uint16_t bits = kCp437Font[character][glyph_line];
        // Glyph byte 0x81 becomes 0x102, its leftmost pixel now in bit 8.
        bits = static_cast<uint16_t>(bits << 1);  // the ninth column is bit 0
        // Copies the eighth column into the ninth, so 0xFF ends as 0x1FF and horizontal lines join
        // across cells.
        if (ContinuesIntoNinthColumn(character))
          bits = static_cast<uint16_t>(bits | ((bits >> 1) & 1));
        if (!shown) bits = 0;
        // Comes after the blink test, so the cursor still shows over hidden text.
        if (cursor && glyph_line >= kCursorFirstLine && glyph_line <= kCursorLastLine) bits = 0x1FF;
        uint8_t* pixel = image.data() +
                         static_cast<size_t>(row * cell_height + line) * image.pitch() +
                         static_cast<size_t>(column * kCellWidth) * 3;
        for (int x = 0; x < kCellWidth; ++x, pixel += 3) {
          const Rgb& c = ((bits >> (kCellWidth - 1 - x)) & 1) != 0 ? foreground : background;
          pixel[0] = c.r;
          pixel[1] = c.g;
          pixel[2] = c.b;
        }
      }
    }
  }
  return image;
}

// Text ignores the DAC table; the graphics path alone reads it.
RgbImage RenderVga(const VgaScreen& vga, BlinkPhase blink) {
  if (vga.text_mode()) return RenderText(vga, blink);
  if (vga.mode() == VgaScreen::kGraphicsMode)
    return RenderGraphics(vga.frame_buffer(), vga.dac().table());
  return RgbImage(VgaScreen::kWidth, VgaScreen::kHeight);
}
