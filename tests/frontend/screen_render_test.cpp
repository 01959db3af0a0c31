// The terminal drawing: the picture's size in cells keeps 4:3 in any
// terminal, text cells get their attribute's colours, and picture cells the
// mean colour of the pixels they cover.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/host/frontend/terminal/screen_render.h"

namespace {

using testing::HasSubstr;

struct SizeCase {
  TerminalSize terminal;
  TerminalSize cells;
};

class PictureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSize, FitsTheTerminalAtFourToThree) {
  const SizeCase c = GetParam();
  const TerminalSize cells = PictureCells(c.terminal);
  EXPECT_EQ(cells.rows, c.cells.rows);
  EXPECT_EQ(cells.columns, c.cells.columns);
  EXPECT_LE(cells.rows, c.terminal.rows);
  EXPECT_LE(cells.columns, c.terminal.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PictureSize,
    testing::Values(SizeCase{{24, 80}, {24, 64}},      // height-bound
                    SizeCase{{60, 80}, {30, 80}},      // width-bound
                    SizeCase{{50, 400}, {50, 133}},    // wide: centred, height-bound
                    SizeCase{{200, 400}, {120, 320}},  // never more than a cell a pixel
                    SizeCase{{1, 1}, {1, 1}}));

TEST(RenderText, CellsGetTheirAttributeColoursAndUnicodeGlyphs) {
  VgaScreen vga;
  vga.SetCell(0, 0, 0x84, 0x1E);  // ä, yellow on blue
  vga.SetCell(0, 1, 'x', 0xCF);   // blink bit: background stays red, not bright
  const std::string out = RenderScreen(vga, TerminalSize{25, 80}, true);
  EXPECT_THAT(out, HasSubstr("\x1b[0;38;2;255;255;85;48;2;0;0;170mä"));
  EXPECT_THAT(out, HasSubstr("\x1b[0;38;2;255;255;255;48;2;170;0;0mx"));
}

TEST(RenderPicture, ACellShowsTheMeanOfItsPixels) {
  VgaScreen vga;
  vga.SetMode(0x13);
  // A 4:3 terminal of 40x15 cells: each cell covers 8x(200/30) pixels.
  // Top half of the screen colour 0 (black), bottom half colour 15 (white);
  // column 0 of every line colour 4.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      vga.FrameBufferWrite(static_cast<uint16_t>(y * 320 + x), x < 8 ? 4 : (y < 100 ? 0 : 15));
    }
  }
  const std::string out = RenderScreen(vga, TerminalSize{15, 40}, true);
  EXPECT_THAT(out, HasSubstr("38;2;0;0;0;48;2;0;0;0m\u2580"));
  // Row 7 holds pixel rows 14 (screen lines 93..99) and 15 (100..106).
  EXPECT_THAT(out, HasSubstr("38;2;0;0;0;48;2;255;255;255m\u2580"));
  EXPECT_THAT(out, HasSubstr("38;2;255;255;255;48;2;255;255;255m\u2580"));
  // The left column: red (42 of 63 -> 170) alone.
  EXPECT_THAT(out, HasSubstr("38;2;170;0;0;48;2;170;0;0m\u2580"));
  EXPECT_EQ(PictureCells(TerminalSize{15, 40}).columns, 40);
}

// Where each line of the screen goes: every row starts with a cursor move
// to its place (1-based), the screen centred in a larger terminal.
struct PlaceCase {
  const char* name;
  bool picture;
  TerminalSize terminal;
  int first_row;  // 1-based, as the escape sequence has it
  int column;
  int rows;
};

class ScreenPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(ScreenPlace, EachRowStartsWithAMoveToItsPlace) {
  const PlaceCase c = GetParam();
  VgaScreen vga;
  if (c.picture) vga.SetMode(0x13);
  const std::string out = RenderScreen(vga, c.terminal, true);
  std::vector<std::string> moves;
  const std::regex move("\x1b\\[([0-9]+);([0-9]+)H");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), move); it != std::sregex_iterator();
       ++it) {
    moves.push_back((*it)[1].str() + ";" + (*it)[2].str());
  }
  std::vector<std::string> wanted;
  for (int row = 0; row < c.rows; ++row) {
    wanted.push_back(std::to_string(c.first_row + row) + ";" + std::to_string(c.column));
  }
  EXPECT_EQ(moves, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenPlace,
    testing::Values(PlaceCase{"text_filling_it", false, {25, 80}, 1, 1, 25},
                    PlaceCase{"text_centred", false, {31, 100}, 4, 11, 25},
                    PlaceCase{"text_cut_to_a_small_one", false, {10, 40}, 1, 1, 10},
                    PlaceCase{"picture_filling_it", true, {15, 40}, 1, 1, 15},
                    PlaceCase{"picture_centred", true, {24, 100}, 1, 19, 24}),
    [](const testing::TestParamInfo<PlaceCase>& c) { return std::string(c.param.name); });

TEST(Nearest256Colour, TakesTheClosestOfTheCubeAndTheGrays) {
  const struct {
    Rgb colour;
    int index;
  } cases[] = {{{0, 0, 0}, 16},          {{255, 255, 255}, 231},    {{0xAA, 0x00, 0x00}, 124},
               {{0x55, 0x55, 0xFF}, 63}, {{0x55, 0x55, 0x55}, 240}, {{0xAA, 0xAA, 0xAA}, 248}};
  for (const auto& c : cases) {
    EXPECT_EQ(Nearest256Colour(c.colour), c.index)
        << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
  }
}

TEST(RenderText, WithoutTwentyFourBitColourUsesThe256ColourPalette) {
  VgaScreen vga;
  vga.SetCell(0, 0, 'x', 0x4E);  // yellow on red
  const std::string out = RenderScreen(vga, TerminalSize{25, 80}, true, TerminalColours::k256);
  EXPECT_THAT(out, HasSubstr("\x1b[0;38;5;227;48;5;124mx"));
  EXPECT_THAT(out, testing::Not(HasSubstr(";2;")));
}

}  // namespace
