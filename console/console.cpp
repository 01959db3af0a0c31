// The console services over the BIOS video calls of the machine layer.
#include "console/console.h"

#include "machine/machine.h"

namespace {

const uint8_t BlinkBit = 0x80;
const uint8_t CarriageReturn = 0x0D;
const uint8_t LineFeed = 0x0A;

uint8_t TextAttribute = 0;
uint8_t StartAttribute = 0;
uint8_t WindowTop = 0;
uint8_t WindowLeft = 0;
uint8_t WindowBottom = 0;
uint8_t WindowRight = 0;

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

// The window becomes the whole screen of the current mode.
void WholeScreenWindow() {
  WindowTop = 0;
  WindowLeft = 0;
  WindowBottom = static_cast<uint8_t>(BiosScreenRows() - 1);
  WindowRight = static_cast<uint8_t>(BiosScreenColumns() - 1);
}

// LF: one line down, scrolling the window at its bottom line.
void NextLine(uint8_t* row) {
  if (*row >= WindowBottom) {
    BiosScrollUp(1, TextAttribute, WindowTop, WindowLeft, WindowBottom, WindowRight);
  } else {
    ++*row;
  }
}

// Writes one character at the cursor, or moves the cursor for CR and LF,
// wrapping to the next line past the window's right edge.
void PutCharacter(uint8_t c, uint8_t* row, uint8_t* column) {
  if (c == CarriageReturn) {
    *column = WindowLeft;
  } else if (c == LineFeed) {
    NextLine(row);
  } else {
    BiosSetCursor(*row, *column);
    BiosWriteCell(c, TextAttribute);
    if (*column >= WindowRight) {
      *column = WindowLeft;
      NextLine(row);
    } else {
      ++*column;
    }
  }
}

void WriteTextAndLineEnd(const uint8_t* text, uint8_t length) {
  uint8_t row;
  uint8_t column;
  BiosGetCursor(&row, &column);
  for (uint8_t i = 0; i < length; ++i) PutCharacter(text[i], &row, &column);
  PutCharacter(CarriageReturn, &row, &column);
  PutCharacter(LineFeed, &row, &column);
  BiosSetCursor(row, column);
  MachineTrace(MachineEvent::Line, 0, text, length);
}

}  // namespace

void ConsoleStartUp() {
  if (!IsTextMode(static_cast<uint8_t>(BiosGetVideoMode() & 0x7F))) BiosSetTextMode(3);
  WholeScreenWindow();
  TextAttribute = static_cast<uint8_t>((BiosReadCell() >> 8) & ~BlinkBit);
  StartAttribute = TextAttribute;
  HookCtrlBreak();  // first, so a break during the calibration counts too
  DelayCalibrate();
}

void ConsoleClear() {
  BiosScrollUp(0, TextAttribute, WindowTop, WindowLeft, WindowBottom, WindowRight);
  BiosSetCursor(WindowTop, WindowLeft);
  MachineTrace(MachineEvent::Clear, 0, nullptr, 0);
}

void ConsoleWriteLine(const CountedString& text) {
  WriteTextAndLineEnd(text.text, text.length);
  if (!CtrlBreakPending()) return;
  ClearCtrlBreak();
  BiosFlushKeyboard();
  static const uint8_t BreakMark[] = {'^', 'C'};
  WriteTextAndLineEnd(BreakMark, sizeof BreakMark);
  ExitProgram(255);
}

void ConsoleSetTextMode(uint8_t mode) {
  BiosSetTextMode(mode);
  WholeScreenWindow();
  TextAttribute = StartAttribute;
  MachineTrace(MachineEvent::TextMode, mode, nullptr, 0);
}

void WaitMilliseconds(uint16_t ms) {
  MachineTrace(MachineEvent::Wait, ms, nullptr, 0);
  DelayMilliseconds(ms);
}

void ExitProgram(uint8_t code) {
  MachineTrace(MachineEvent::Exit, code, nullptr, 0);
  RestoreVectors();
  DosExit(code);
}
