// The VGA's memory as the BIOS video service sees it: the current mode, the
// text cells (character and attribute) with the cursor, the mode 0x13 frame
// buffer and the colour table.
//
// Text modes are 0..3 and 7 (40 columns in modes 0 and 1, else 80), 25
// rows after a mode set; the BIOS's font services load a shorter font into
// the 400 lines and make the screen taller (8x14: 28 rows, 8x8: 50), with
// the cells left as they are. A mode set clears as the BIOS does (unless bit
// 7 of the mode is set): every text cell, those of the taller screens too,
// becomes a blank in attribute 0x07, the frame buffer zeros, the cursor
// goes to 0,0 and the colour table gets its default entries.
// Text services in a graphics mode move the cursor but draw nothing (the
// BIOS would draw glyphs into the frame buffer; the show never asks it to).
#pragma once

#include <array>
#include <cstdint>

#include "emulator/pc/vga_dac.h"

class VgaScreen {
 public:
  // Rows after a mode set (the 8x16 font), and of the tallest screen (8x8).
  static constexpr int kRows = 25;
  static constexpr int kMaxRows = 50;
  static constexpr int kMaxColumns = 80;
  static constexpr int kTextLines = 400;
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;
  static constexpr uint16_t kFrameBufferSize = 64000;
  static constexpr uint8_t kGraphicsMode = 0x13;
  static constexpr uint8_t kBlankAttribute = 0x07;

  using TextCells = std::array<uint16_t, kMaxRows * kMaxColumns>;
  using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;

  static bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }
  static uint8_t ColumnsOf(uint8_t mode);

  VgaScreen();

  // int 10h function 0: bit 7 keeps the screen's memory.
  void SetMode(uint8_t modeByte);
  // The mode without bit 7.
  uint8_t mode() const { return mode_; }
  // The mode as function 0x0F reports it (bit 7 as last set).
  uint8_t mode_byte() const { return static_cast<uint8_t>(mode_ | (kept_memory_ ? 0x80 : 0)); }
  uint8_t columns() const { return ColumnsOf(mode_); }
  bool text_mode() const { return IsTextMode(mode_); }

  // int 10h function 0x11 (0x11, 0x12, 0x14: the ROM's 8x14, 8x8 or 8x16
  // font) in a text mode: the rows become 400 / height. False (nothing
  // changes) for another height or outside a text mode.
  bool LoadTextFont(uint8_t height);
  // Lines of the text font and rows of the text screen (0040:0084 + 1).
  uint8_t font_height() const { return font_height_; }
  uint8_t rows() const { return static_cast<uint8_t>(kTextLines / font_height_); }

  void SetCursor(uint8_t row, uint8_t column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  uint8_t cursor_row() const { return cursor_row_; }
  uint8_t cursor_column() const { return cursor_column_; }

  // A text cell: character in the low byte, attribute in the high byte.
  // Cells outside the screen read as 0 and ignore writes.
  uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, uint8_t character, uint8_t attribute);
  void FillText(uint8_t character, uint8_t attribute);
  // int 10h function 6: lines 0 (or more than the window holds) blanks the
  // window; the window is clipped to the screen.
  void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);

  void FrameBufferWrite(uint16_t offset, uint8_t colour);
  void FrameBufferFill(uint8_t colour);
  const FrameBuffer& frame_buffer() const { return frame_buffer_; }
  uint8_t Pixel(int x, int y) const { return frame_buffer_[static_cast<size_t>(y * kWidth + x)]; }

  VgaDac& dac() { return dac_; }
  const VgaDac& dac() const { return dac_; }

 private:
  bool InScreen(int row, int column) const {
    return row >= 0 && row < rows() && column >= 0 && column < columns();
  }
  size_t Index(int row, int column) const { return static_cast<size_t>(row * columns() + column); }

  uint8_t mode_ = 3;
  uint8_t font_height_ = 16;
  bool kept_memory_ = false;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_column_ = 0;
  TextCells cells_{};
  FrameBuffer frame_buffer_{};
  VgaDac dac_;
};
