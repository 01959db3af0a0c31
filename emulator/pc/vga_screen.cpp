// Mode sets, text cells, scrolling and the frame buffer.
#include "emulator/pc/vga_screen.h"

#include <algorithm>

namespace {

// Packs a cell as the screen stores it, attribute in the high byte: attribute 0x07 gives 0x0720.
uint16_t Blank(uint8_t attribute) { return static_cast<uint16_t>(' ' | (attribute << 8)); }

}  // namespace

uint8_t VgaScreen::ColumnsOf(uint8_t mode) {
  switch (mode) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 0x0D:
    case 0x13: return 40;
    default: return 80;
  }
}

// The members' initialisers already give mode 3 with the 8x16 font, but zeroed cells, which are
// not the blanks a mode set leaves.
VgaScreen::VgaScreen() { FillText(' ', kBlankAttribute); }

void VgaScreen::SetMode(uint8_t modeByte) {
  // Bit 7 is split off first, as text_mode() below reads mode_: 0x93 becomes mode 0x13 with its
  // memory kept.
  mode_ = static_cast<uint8_t>(modeByte & 0x7F);
  kept_memory_ = (modeByte & 0x80) != 0;
  font_height_ = 16;
  cursor_row_ = 0;
  cursor_column_ = 0;
  if (!kept_memory_) {
    if (text_mode()) FillText(' ', kBlankAttribute);
    if (mode_ == kGraphicsMode) frame_buffer_.fill(0);
  }
  // Runs even when the memory is kept, and last, so the table's on_change callback finds the new
  // mode in place.
  dac_.Reset();
}

bool VgaScreen::LoadTextFont(uint8_t height) {
  // These heights give 50, 28 (400 / 14 rounded down) and 25 rows, all within kMaxRows.
  if (!text_mode() || (height != 8 && height != 14 && height != 16)) return false;
  font_height_ = height;
  return true;
}

uint16_t VgaScreen::Cell(int row, int column) const {
  return InScreen(row, column) ? cells_[Index(row, column)] : 0;
}

void VgaScreen::SetCell(int row, int column, uint8_t character, uint8_t attribute) {
  if (InScreen(row, column))
    cells_[Index(row, column)] = static_cast<uint16_t>(character | (attribute << 8));
}

void VgaScreen::FillText(uint8_t character, uint8_t attribute) {
  // Fills all 50 rows, not just the visible ones, so a shorter font loaded later uncovers filled
  // cells.
  cells_.fill(static_cast<uint16_t>(character | (attribute << 8)));
}

void VgaScreen::ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                         uint8_t bottom, uint8_t right) {
  const int last_row = std::min<int>(bottom, rows() - 1);
  const int last_column = std::min<int>(right, columns() - 1);
  if (top > last_row || left > last_column) return;
  const int height = last_row - top + 1;
  // A shift of the full height puts every source row below the window, so the loop writes only
  // blanks.
  const int shift = (lines == 0 || lines > height) ? height : lines;
  // Top to bottom, so each row is read before it is overwritten: in rows 5 to 9 with a shift of 2,
  // row 5 takes row 7, and rows 8 and 9 become blank.
  for (int row = top; row <= last_row; ++row) {
    const int from = row + shift;
    for (int column = left; column <= last_column; ++column) {
      cells_[Index(row, column)] =
          from <= last_row ? cells_[Index(from, column)] : Blank(attribute);
    }
  }
}

void VgaScreen::FrameBufferWrite(uint16_t offset, uint8_t colour) {
  // A 16-bit offset reaches 65535, past the buffer's 64000 bytes; writes beyond the end are
  // dropped.
  if (offset < kFrameBufferSize) frame_buffer_[offset] = colour;
}

void VgaScreen::FrameBufferFill(uint8_t colour) { frame_buffer_.fill(colour); }
