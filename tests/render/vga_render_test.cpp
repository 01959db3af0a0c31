// The renderer's text cells (glyphs, the ninth column, attribute colours,
// blinking, the cursor) and the graphics frame through the colour table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/render/vga_render.h"

namespace {

// Eight-bit forms of the six-bit CGA levels: 42 becomes 0xAA, 21 becomes 0x55 and 63 becomes 0xFF.
constexpr Rgb kBlue{0x00, 0x00, 0xAA};
constexpr Rgb kRed{0xAA, 0x00, 0x00};
constexpr Rgb kYellow{0xFF, 0xFF, 0x55};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kBlack{0x00, 0x00, 0x00};

// One cell's 16 lines of 9 pixels: '#' the foreground, '.' the background.
std::vector<std::string> CellPattern(const RgbImage& image, int row, int column, Rgb fg, Rgb bg) {
  std::vector<std::string> lines;
  for (int y = 0; y < kCellHeight; ++y) {
    std::string line;
    for (int x = 0; x < kCellWidth; ++x) {
      const Rgb c = image.At(column * kCellWidth + x, row * kCellHeight + y);
      // The foreground is tested first, so callers must pass two different colours. A pixel of
      // neither colour becomes '?', which makes the comparison fail and shows where it was.
      line += c == fg ? '#' : c == bg ? '.' : '?';
    }
    lines.push_back(line);
  }
  return lines;
}

// The pattern of a cell in one colour, in the 16 lines of 9 that CellPattern returns.
std::vector<std::string> Uniform(char c) { return std::vector<std::string>(16, std::string(9, c)); }

// Parks the cursor in the bottom right corner, because the default blink phase draws it and its
// lines would spoil the pattern of a cell under test.
VgaScreen TextScreen() {
  VgaScreen vga;
  vga.SetCursor(24, 79);
  return vga;
}

TEST(RenderText, EightyColumnsAreNineBySixteenCellsOf720x400) {
  const RgbImage image = RenderText(TextScreen(), BlinkPhase{});
  EXPECT_EQ(image.width(), 720);
  EXPECT_EQ(image.height(), 400);
}

// The image height is the rows times the font height: 50 * 8 = 400, but 28 * 14 = 392, since the
// lines left over from 400 make no full row.
struct TallCase {
  uint8_t font_height;
  int height;  // of the image
};

class TallerText : public testing::TestWithParam<TallCase> {};

// A shorter font: every row drawn, each cell the font's lines high, showing
// the glyph's lines spread over them, with the cursor on the last row.
TEST_P(TallerText, DrawsEveryRowInCellsOfTheFontsHeight) {
  const int h = GetParam().font_height;
  VgaScreen vga;
  ASSERT_TRUE(vga.LoadTextFont(GetParam().font_height));
  const int last = vga.rows() - 1;
  vga.SetCell(last, 5, 0xDB, 0x1E);  // full block, yellow on blue
  vga.SetCell(last, 6, 'A', 0x1E);
  vga.SetCell(last, 7, ' ', 0x1E);
  vga.SetCursor(static_cast<uint8_t>(last), 7);
  const RgbImage image = RenderText(vga, BlinkPhase{});
  EXPECT_EQ(image.width(), 720);
  EXPECT_EQ(image.height(), GetParam().height);
  // An A on an 80x25 screen, its 16 lines.
  VgaScreen a;
  a.SetCell(0, 0, 'A', 0x1E);
  const RgbImage full = RenderText(a, BlinkPhase{false, true});
  for (int y = 0; y < h; ++y) {
    const int glyph_line = y * 16 / h;
    for (int x = 0; x < kCellWidth; ++x) {
      EXPECT_EQ(image.At(5 * kCellWidth + x, last * h + y), kYellow);
      EXPECT_EQ(image.At(6 * kCellWidth + x, last * h + y), full.At(x, glyph_line)) << "line " << y;
      const bool cursor_line = glyph_line == 13 || glyph_line == 14;
      EXPECT_EQ(image.At(7 * kCellWidth + x, last * h + y), cursor_line ? kYellow : kBlue)
          << "line " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TallerText, testing::Values(TallCase{8, 400}, TallCase{14, 392}));

TEST(RenderText, GlyphsInTheirAttributeColours) {
  VgaScreen vga = TextScreen();
  vga.SetCell(3, 10, 0xDB, 0x1E);  // full block, yellow on blue
  vga.SetCell(3, 11, ' ', 0x1E);
  vga.SetCell(3, 12, 'A', 0x1E);
  const RgbImage image = RenderText(vga, BlinkPhase{});
  // The full block fills all nine columns: 0xC0..0xDF continue into the ninth.
  EXPECT_EQ(CellPattern(image, 3, 10, kYellow, kBlue), Uniform('#'));
  EXPECT_EQ(CellPattern(image, 3, 11, kYellow, kBlue), Uniform('.'));
  // The strings are indexed by line from the top of the cell. 'A' lies outside 0xC0..0xDF, so its
  // ninth column is background on every line.
  const std::vector<std::string> a = CellPattern(image, 3, 12, kYellow, kBlue);
  EXPECT_EQ(a[2], "..####...");
  EXPECT_EQ(a[7], ".######..");
  EXPECT_EQ(a[11], ".#....#..");
  EXPECT_EQ(a[13], ".........");
  // Cells around it keep the screen's blank: light gray on black.
  EXPECT_EQ(CellPattern(image, 3, 13, kWhite, kBlack), Uniform('.'));
}

TEST(RenderText, OnlyLineDrawingCharactersReachTheNinthColumn) {
  VgaScreen vga = TextScreen();
  vga.SetCell(0, 0, 0xC4, 0x0F);  // horizontal line: continues
  vga.SetCell(0, 1, 0xBF, 0x0F);  // corner to the left: the ninth column stays blank
  vga.SetCell(0, 2, 0xB0, 0x0F);  // light shade: not in 0xC0..0xDF
  vga.SetCell(0, 3, 0xC0, 0x0F);  // the range's first: the corner's line continues
  vga.SetCell(0, 4, 0xDF, 0x0F);  // its last, the upper half block: continues
  const RgbImage image = RenderText(vga, BlinkPhase{});
  const std::vector<std::string> line = CellPattern(image, 0, 0, kWhite, kBlack);
  EXPECT_EQ(line[7], "#########");
  EXPECT_EQ(line[6], ".........");
  EXPECT_EQ(CellPattern(image, 0, 3, kWhite, kBlack)[7][8], '#');
  const std::vector<std::string> half = CellPattern(image, 0, 4, kWhite, kBlack);
  EXPECT_EQ(half[0], "#########");
  EXPECT_EQ(half[15], ".........");
  for (int column : {1, 2}) {
    for (const std::string& row : CellPattern(image, 0, column, kWhite, kBlack))
      EXPECT_EQ(row[8], '.');
  }
}

// The phase is given as cursor first, then text. The background is the colour expected behind the
// glyph in either phase.
struct BlinkCase {
  const char* name;
  uint8_t attribute;
  BlinkPhase phase;
  Rgb background;
  bool glyph_shown;
};

class BlinkAttribute : public testing::TestWithParam<BlinkCase> {};

TEST_P(BlinkAttribute, BitSevenBlinksTheForegroundOverADarkBackground) {
  const BlinkCase c = GetParam();
  VgaScreen vga = TextScreen();
  // The full block shows the foreground in every pixel and the space beside it shows the
  // background, so the two cells test the colours separately.
  vga.SetCell(5, 5, 0xDB, c.attribute);
  vga.SetCell(5, 6, ' ', c.attribute);
  const RgbImage image = RenderText(vga, c.phase);
  // The foreground is the low four bits. The background has just three, bits 4 to 6, as bit 7
  // means blink: 0x9E is colour 14 on colour 1, blue, and not on colour 9.
  const Rgb fg = CgaColour(c.attribute & 0x0F);
  EXPECT_EQ(CellPattern(image, 5, 6, fg, c.background), Uniform('.'));
  // In the hidden phase the block is drawn in its background colour, so the cell looks like the
  // space.
  EXPECT_EQ(CellPattern(image, 5, 5, fg, c.background), Uniform(c.glyph_shown ? '#' : '.'));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, BlinkAttribute,
    testing::Values(BlinkCase{"plain", 0x4F, {true, true}, kRed, true},
                    BlinkCase{"plain_in_the_off_phase", 0x4F, {true, false}, kRed, true},
                    BlinkCase{"blinking_shown", 0xCF, {true, true}, kRed, true},
                    BlinkCase{"blinking_hidden", 0xCF, {true, false}, kRed, false},
                    BlinkCase{"bright_background_bit_is_blink", 0x9E, {true, true}, kBlue, true}),
    [](const testing::TestParamInfo<BlinkCase>& param) { return std::string(param.param.name); });

TEST(RenderText, TheCursorIsTwoLinesInTheCellsForegroundWhileItsPhaseIsOn) {
  VgaScreen vga = TextScreen();
  vga.SetCell(2, 3, ' ', 0x1E);
  vga.SetCursor(2, 3);
  std::vector<std::string> expected = Uniform('.');
  expected[13] = expected[14] = "#########";
  EXPECT_EQ(CellPattern(RenderText(vga, BlinkPhase{true, true}), 2, 3, kYellow, kBlue), expected);
  EXPECT_EQ(CellPattern(RenderText(vga, BlinkPhase{false, true}), 2, 3, kYellow, kBlue),
            Uniform('.'));
}

TEST(BlinkPhase, FollowsTheSeventyHertzFrameCount) {
  using std::chrono::nanoseconds;
  const auto frames = [](int n) { return nanoseconds(int64_t{n} * 1'000'000'000 / 70 + 1); };
  const struct {
    int frame;
    bool cursor;
    bool text;
  } cases[] = {{0, true, true},   {7, true, true},    {8, false, true},
               {16, true, false}, {24, false, false}, {32, true, true}};
  for (const auto& c : cases) {
    const BlinkPhase phase = BlinkPhaseAt(frames(c.frame));
    EXPECT_EQ(phase.cursor, c.cursor) << "frame " << c.frame;
    EXPECT_EQ(phase.text, c.text) << "frame " << c.frame;
  }
  // A millisecond before each change, the phase before it: the changes fall
  // at 8 / 70 s, 16 / 70 s, ... and not a frame of some other rate later.
  const auto just_before = [&](int n) { return frames(n) - std::chrono::milliseconds(1); };
  EXPECT_TRUE(BlinkPhaseAt(just_before(8)).cursor);
  EXPECT_TRUE(BlinkPhaseAt(just_before(16)).text);
  EXPECT_FALSE(BlinkPhaseAt(just_before(32)).text);
  EXPECT_FALSE(BlinkPhaseAt(just_before(64)).cursor);
}

// The text mode's sixteen colours, as the CGA (and the VGA's text mode)
// gives them: the low intensity ones at 0xAA, brown's green at 0x55, the
// bright ones with 0x55 added.
TEST(CgaColour, TheSixteenColours) {
  const Rgb kColours[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  for (uint8_t number = 0; number < 16; ++number) {
    EXPECT_EQ(CgaColour(number), kColours[number]) << int{number};
  }
}

TEST(RenderGraphics, EachByteThroughTheColourTableScaledToEightBits) {
  VgaScreen vga;
  vga.SetMode(0x13);
  // A copy, so the changed colours are in the table passed to the renderer and not in the screen's
  // own.
  DacTable palette = vga.dac().table();
  palette[7] = DacEntry{63, 32, 0};
  palette[200] = DacEntry{1, 62, 21};
  vga.FrameBufferWrite(0, 7);
  vga.FrameBufferWrite(319, 200);
  // Row 199, column 5: the last row of the picture.
  vga.FrameBufferWrite(320 * 199 + 5, 7);
  const RgbImage image = RenderGraphics(vga.frame_buffer(), palette);
  ASSERT_EQ(image.width(), 320);
  ASSERT_EQ(image.height(), 200);
  // Six bits widen to eight as v * 4 + v / 16, so that 63 reaches 255: 32 gives 128 + 2 = 130 and
  // 62 gives 248 + 3 = 251.
  EXPECT_EQ(image.At(0, 0), (Rgb{255, 130, 0}));
  EXPECT_EQ(image.At(319, 0), (Rgb{4, 251, 85}));
  EXPECT_EQ(image.At(5, 199), (Rgb{255, 130, 0}));
  EXPECT_EQ(image.At(1, 0), kBlack);
}

TEST(RenderVga, DrawsTheCurrentMode) {
  VgaScreen vga;
  // The width tells which path was taken: 80 columns of 9 pixels for a new screen, the 320 pixels
  // of mode 0x13, then 40 * 9 = 360 for mode 1.
  EXPECT_EQ(RenderVga(vga, BlinkPhase{}).width(), 720);
  vga.SetMode(0x13);
  EXPECT_EQ(RenderVga(vga, BlinkPhase{}).width(), 320);
  vga.SetMode(0x01);
  EXPECT_EQ(RenderVga(vga, BlinkPhase{}).width(), 360);
}

}  // namespace
