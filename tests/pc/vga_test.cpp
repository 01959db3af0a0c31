// The VGA: the colour table's ports, mode sets, text cells and scrolling,
// reached the way the program reaches them (ports and BIOS services).
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "emulator/pc/emulated_pc.h"

namespace {

// Sends port writes, mode sets, font loads and scrolls to an emulated PC built without its card,
// then compares what the VGA object holds with expected colours, cells and pixels. Colour writes
// need an order: the index goes to port 0x3C8 first, then red, green and blue to 0x3C9. The mode
// set and font tests first spoil the default state, so that a reset which did nothing would show.
// A cell reads as one 16-bit value with the attribute in the high byte and the character in the
// low one.
PcConfig NoCard() {
  PcConfig config;
  config.card.reset();
  return config;
}

// Values go out unmasked, so cutting them to six bits is left to the DAC. The caller sets the
// index first; every three values complete one entry.
void OutDacData(IsaBus& bus, std::initializer_list<int> values) {
  for (int v : values) bus.Out8(0x3C9, static_cast<uint8_t>(v));
}

TEST(VgaDac, WritesAdvanceAfterEveryThirdValueAndKeepSixBits) {
  EmulatedPc pc(NoCard());
  IsaBus& bus = pc.bus();
  bus.Out8(0x3C8, 254);
  // Bits 6 and 7 are dropped: 0x40 becomes 0x00, 0xFF becomes 0x3F and 0x83 becomes 0x03. The
  // first six values fill entries 254 and 255, and the seventh is the red of entry 0.
  OutDacData(bus, {0x3F, 0x40, 0xFF, 0x01, 0x02, 0x83, 0x11});

  const VgaDac& dac = pc.vga().dac();
  EXPECT_EQ(dac.entry(254), (DacEntry{0x3F, 0x00, 0x3F}));
  EXPECT_EQ(dac.entry(255), (DacEntry{0x01, 0x02, 0x03}));
  // The index wrapped to 0; entry 0 waits for its green and blue.
  EXPECT_EQ(bus.In8(0x3C8), 0);
  // The red 0x11 is held back until blue arrives, so a half-sent colour never shows in the table.
  EXPECT_EQ(dac.entry(0), DefaultDacTable()[0]);
  bus.Out8(0x3C9, 0x22);
  bus.Out8(0x3C9, 0x33);
  EXPECT_EQ(dac.entry(0), (DacEntry{0x11, 0x22, 0x33}));
}

TEST(VgaDac, SettingTheIndexDropsAHalfWrittenEntry) {
  EmulatedPc pc(NoCard());
  pc.bus().Out8(0x3C8, 10);
  pc.bus().Out8(0x3C9, 5);
  // The pending 5 must go here. If it were kept, entry 20 would come out as {5, 1, 2}.
  pc.bus().Out8(0x3C8, 20);
  OutDacData(pc.bus(), {1, 2, 3});
  EXPECT_EQ(pc.vga().dac().entry(10), DefaultDacTable()[10]);
  EXPECT_EQ(pc.vga().dac().entry(20), (DacEntry{1, 2, 3}));
}

TEST(VgaDac, ReadsBackFromTheReadIndex) {
  EmulatedPc pc(NoCard());
  pc.bus().Out8(0x3C8, 7);
  OutDacData(pc.bus(), {9, 8, 7, 6, 5, 4});
  // The six writes moved the index on past entries 7 and 8. Reading starts again at the red of
  // entry 7 and must step to entry 8 after the third read.
  pc.bus().Out8(0x3C7, 7);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(pc.bus().In8(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
}

// Port 0x3C7 read is the DAC state: 3 after the read index was set, 0
// after the write index (and at power on).
TEST(VgaDac, TheStateSaysWhichIndexWasSetLast) {
  EmulatedPc pc(NoCard());
  EXPECT_EQ(pc.bus().In8(0x3C7), 0x00);
  pc.bus().Out8(0x3C7, 4);
  EXPECT_EQ(pc.bus().In8(0x3C7), 0x03);
  pc.bus().Out8(0x3C8, 4);
  EXPECT_EQ(pc.bus().In8(0x3C7), 0x00);
}

TEST(VgaDac, DefaultTableStartsWithTheCgaColoursAndGrayRamp) {
  const DacTable& t = DefaultDacTable();
  EXPECT_EQ(t[1], (DacEntry{0, 0, 42}));
  EXPECT_EQ(t[6], (DacEntry{42, 21, 0}));
  EXPECT_EQ(t[15], (DacEntry{63, 63, 63}));
  EXPECT_EQ(t[16], (DacEntry{0, 0, 0}));
  EXPECT_EQ(t[31], (DacEntry{63, 63, 63}));
  EXPECT_EQ(t[32], (DacEntry{0, 0, 63}));  // first ring starts at blue
  EXPECT_EQ(t[40], (DacEntry{63, 0, 0}));  // a third of the way: red
  // A third of a ring is 8 entries, so a ring has 24, and 32 + 9 * 24 = 248 is the first entry
  // after nine rings.
  EXPECT_EQ(t[248], (DacEntry{0, 0, 0}));
  for (const DacEntry& e : t) {
    EXPECT_LE(e.red, 63);
    EXPECT_LE(e.green, 63);
    EXPECT_LE(e.blue, 63);
  }
}

struct ModeCase {
  uint8_t mode;
  uint8_t columns;
  bool text;
};

class ModeSet : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeSet, ClearsTheScreenAndResetsTheColours) {
  const ModeCase c = GetParam();
  PcConfig config = NoCard();
  // The fill, the cursor, the pixels and colour 3 all differ from what a mode set leaves, so each
  // check below depends on the reset.
  config.fill_character = 'x';
  config.fill_attribute = 0x4E;
  EmulatedPc pc(config);
  pc.SetCursor(5, 6);
  pc.FrameBufferFill(9);
  pc.bus().Out8(0x3C8, 3);
  for (int i = 0; i < 3; ++i) pc.bus().Out8(0x3C9, 0x3F);

  pc.SetVideoMode(c.mode, true);

  EXPECT_EQ(pc.VideoMode(), c.mode);
  EXPECT_EQ(pc.ScreenColumns(), c.columns);
  // 99 is off the screen, so a GetCursor that stored nothing would fail the checks.
  uint8_t row = 99;
  uint8_t column = 99;
  pc.GetCursor(&row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(pc.vga().dac().table(), DefaultDacTable());
  if (c.text) {
    // 0x0720 is a space (0x20) in attribute 0x07. ASSERT stops at the first bad cell instead of
    // reporting up to 2000.
    for (int r = 0; r < VgaScreen::kRows; ++r) {
      for (int col = 0; col < c.columns; ++col)
        ASSERT_EQ(pc.vga().Cell(r, col), 0x0720) << r << "," << col;
    }
    EXPECT_EQ(pc.ReadCell(), 0x0720);
  } else {
    for (uint8_t p : pc.vga().frame_buffer()) ASSERT_EQ(p, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeSet,
                         testing::Values(ModeCase{0, 40, true}, ModeCase{1, 40, true},
                                         ModeCase{2, 80, true}, ModeCase{3, 80, true},
                                         ModeCase{7, 80, true}, ModeCase{0x13, 40, false}));

// The instantiated cases are registered as Modes/ModeSet, so a plain TEST can use the suite name
// ModeSet beside them.
TEST(ModeSet, BitSevenKeepsTheScreenAndIsReported) {
  PcConfig config = NoCard();
  config.fill_character = 'x';
  EmulatedPc pc(config);
  pc.SetVideoMode(0x83, true);
  EXPECT_EQ(pc.VideoMode(), 0x83);
  EXPECT_EQ(pc.vga().Cell(24, 79) & 0xFF, 'x');
}

TEST(ModeSet, LeavingGraphicsKeepsTheLastPicture) {
  EmulatedPc pc(NoCard());
  pc.SetVideoMode(0x13, false);
  // Offset 321 is row 1, column 1, as a row has 320 pixels.
  pc.FrameBufferWrite(321, 77);
  pc.bus().Out8(0x3C8, 77);
  OutDacData(pc.bus(), {10, 20, 30});
  EXPECT_FALSE(pc.last_graphics_frame().has_value());

  pc.SetVideoMode(3, true);

  ASSERT_TRUE(pc.last_graphics_frame().has_value());
  EXPECT_EQ(pc.last_graphics_frame()->pixels[321], 77);
  // The mode set also restores the default colours, so the palette has to be saved before that
  // happens or the picture would lose its own colour 77.
  EXPECT_EQ(pc.last_graphics_frame()->palette[77], (DacEntry{10, 20, 30}));
  EXPECT_EQ(pc.vga().frame_buffer()[321], 77)
      << "text mode leaves video memory for the next mode set";
}

struct FontCase {
  uint8_t height;
  int rows;  // 0: refused, the rows stay 25
};

class FontLoad : public testing::TestWithParam<FontCase> {};

// The BIOS's font load in mode 3: the rows follow the font, the text stays,
// and the next mode set brings back 25 rows.
TEST_P(FontLoad, MakesTheScreenTallerAndKeepsItsText) {
  PcConfig config = NoCard();
  config.fill_character = 'x';
  EmulatedPc pc(config);
  // A refused height must leave the screen as it was, so the same checks run with 25 rows.
  const int rows = GetParam().rows != 0 ? GetParam().rows : 25;
  EXPECT_EQ(pc.vga().LoadTextFont(GetParam().height), GetParam().rows != 0);
  EXPECT_EQ(pc.ScreenRows(), rows);
  EXPECT_EQ(pc.vga().Cell(0, 0), 0x0778);
  EXPECT_EQ(pc.vga().Cell(rows - 1, 79), 0x0778) << "the last row shows the same memory";
  EXPECT_EQ(pc.vga().Cell(rows, 0), 0) << "below the screen";
  // Zero lines blanks the whole window. Clipping has to use the current row count: with a fixed
  // 25, the last row of a 50-row screen would keep its x.
  pc.ScrollUp(0, 0x1E, 0, 0, 255, 255);  // clipped to the screen
  EXPECT_EQ(pc.vga().Cell(rows - 1, 79), 0x1E20);
  pc.SetVideoMode(3, true);
  EXPECT_EQ(pc.ScreenRows(), 25);
  EXPECT_EQ(pc.vga().Cell(25, 0), 0);
}

// The rows are 400 lines divided by the height, rounded down: 400 / 14 gives 28. Height 12 would
// give 33 but is not an accepted font.
INSTANTIATE_TEST_SUITE_P(Heights, FontLoad,
                         testing::Values(FontCase{8, 50}, FontCase{14, 28}, FontCase{16, 25},
                                         FontCase{12, 0}, FontCase{0, 0}));

TEST(TallText, TheFontLoadIsRefusedInGraphicsMode) {
  EmulatedPc pc(NoCard());
  pc.SetVideoMode(0x13, false);
  EXPECT_FALSE(pc.vga().LoadTextFont(8));
  EXPECT_EQ(pc.ScreenRows(), 25);
}

TEST(TallText, TheStartScreenMayBeTallerButOnlyAsAFontMakesIt) {
  PcConfig config = NoCard();
  config.text_rows = 50;
  config.fill_character = 'x';
  EmulatedPc tall(config);
  EXPECT_EQ(tall.ScreenRows(), 50);
  EXPECT_EQ(tall.vga().Cell(49, 79), 0x0778);
  // 30 lies between 25 and 50 and is still refused, so the check is for exact row counts and not
  // for a range.
  for (const int rows : {0, 24, 30, 51}) {
    config.text_rows = static_cast<uint8_t>(rows);
    // The braces matter: EmulatedPc(config) as a statement would declare a new variable named
    // config instead of passing this one.
    EXPECT_THROW(EmulatedPc{config}, std::invalid_argument) << rows;
  }
}

TEST(TextCells, WriteCellLeavesTheCursorAndReadCellSeesIt) {
  EmulatedPc pc(NoCard());
  // In the last column a cursor that advanced would leave row 3 or column 79, which the checks
  // would catch.
  pc.SetCursor(3, 79);
  pc.WriteCell(0x84, 0x1E);
  uint8_t row = 0;
  uint8_t column = 0;
  pc.GetCursor(&row, &column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 79);
  EXPECT_EQ(pc.ReadCell(), 0x1E84);
  EXPECT_EQ(pc.vga().Cell(3, 79), 0x1E84);
}

TEST(TextCells, FortyColumnModesWrapRowsAtForty) {
  EmulatedPc pc(NoCard());
  pc.SetVideoMode(1, true);
  pc.SetCursor(1, 0);
  pc.WriteCell('A', 0x07);
  pc.SetCursor(0, 40);  // off the screen: nothing is written
  pc.WriteCell('B', 0x07);
  // With rows of 40 cells laid end to end, row 0 column 40 is this same cell, so an unchecked
  // write would replace the A (0x41) with B (0x42).
  EXPECT_EQ(pc.vga().Cell(1, 0), 0x0741);
  EXPECT_EQ(pc.vga().Cell(0, 39), 0x0720);
}

TEST(TextCells, GraphicsModeDrawsNoText) {
  EmulatedPc pc(NoCard());
  pc.SetVideoMode(0x13, false);
  // The counter also catches a call that changes nothing visible but still reports a screen
  // change.
  const uint64_t before = pc.screen_changes();
  pc.WriteCell('A', 0x07);
  pc.ScrollUp(0, 0x07, 0, 0, 24, 39);
  EXPECT_EQ(pc.screen_changes(), before);
  for (uint8_t p : pc.vga().frame_buffer()) ASSERT_EQ(p, 0);
}

// The screen as rows of text, a letter per cell: row r holds 'a' + r.
class Scroll : public testing::Test {
 protected:
  // Cells are set directly, so the starting picture does not depend on the scrolling under test.
  // With 25 rows the letters run from a to y.
  Scroll() : pc_(NoCard()) {
    for (int r = 0; r < VgaScreen::kRows; ++r) {
      for (int c = 0; c < 80; ++c) pc_.vga().SetCell(r, c, static_cast<uint8_t>('a' + r), 0x07);
    }
  }
  char At(int row, int column) const {
    return static_cast<char>(pc_.vga().Cell(row, column) & 0xFF);
  }
  uint8_t AttributeAt(int row, int column) const {
    return static_cast<uint8_t>(pc_.vga().Cell(row, column) >> 8);
  }
  EmulatedPc pc_;
};

TEST_F(Scroll, OneLineMovesTheWindowUpAndBlanksItsBottomLine) {
  // Both corners are inclusive: rows 2 to 5, columns 10 to 20. Row 2 takes the d of row 3, row 4
  // the f of row 5, and row 5 is blanked.
  pc_.ScrollUp(1, 0x1E, 2, 10, 5, 20);
  EXPECT_EQ(At(2, 10), 'd');
  EXPECT_EQ(At(4, 20), 'f');
  EXPECT_EQ(At(5, 15), ' ');
  EXPECT_EQ(AttributeAt(5, 15), 0x1E);
  // Outside the window nothing moved.
  EXPECT_EQ(At(2, 9), 'c');
  EXPECT_EQ(At(2, 21), 'c');
  EXPECT_EQ(At(6, 15), 'g');
  EXPECT_EQ(At(1, 15), 'b');
}

TEST_F(Scroll, ZeroOrTooManyLinesBlankTheWindow) {
  // The window is 4 lines high, so 4 is the smallest count that leaves nothing to move.
  for (int lines : {0, 4, 200}) {
    SCOPED_TRACE(lines);
    pc_.ScrollUp(static_cast<uint8_t>(lines), 0x30, 2, 10, 5, 20);
    for (int r = 2; r <= 5; ++r) {
      EXPECT_EQ(At(r, 10), ' ');
      EXPECT_EQ(AttributeAt(r, 20), 0x30);
    }
    EXPECT_EQ(At(6, 10), 'g');
  }
}

TEST_F(Scroll, TheWindowIsClippedToTheScreen) {
  // Clipping leaves rows 20 to 24. Row 20 takes the w of row 22 and row 22 the y of row 24; rows
  // 23 and 24 have no source on the screen and turn blank.
  pc_.ScrollUp(2, 0x07, 20, 0, 0xFF, 0xFF);
  EXPECT_EQ(At(20, 79), 'w');
  EXPECT_EQ(At(22, 0), 'y');
  EXPECT_EQ(At(23, 0), ' ');
  EXPECT_EQ(At(24, 79), ' ');
  EXPECT_EQ(At(19, 0), 't');
}

}  // namespace
