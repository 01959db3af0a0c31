// The machine layer's video: BIOS interrupt 0x10 on page 0 and the mode
// 0x13 frame buffer at segment 0xA000.
#include "machine/machine.h"
#include "platform/dos/far_memory.h"
#if defined(KVILLERBO_TRACE)
#include "platform/dos/trace/trace_dos.h"
#endif

namespace {

const uint16_t BiosDataSegment = 0x0040;
const uint16_t ScreenColumnsOffset = 0x004A;
const uint16_t LastRowOffset = 0x0084;
// Text screens have 25 rows, or up to 60 after a font load; a byte outside
// that (a BIOS from before the EGA, which keeps no row count) means 25.
const uint8_t DefaultRows = 25;
const uint8_t MostRows = 60;
const uint16_t VgaSegment = 0xA000;

struct VideoRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

// One int 0x10 call. Some BIOSes lose BP, SI, DI or ES on scrolls; gcc
// relies on ES == DS, so ES and BP are kept here and the rest is clobbered.
VideoRegisters Int10(VideoRegisters in) {
  asm volatile(
      "pushl %%ebp\n\t"
      "pushl %%es\n\t"
      "int $0x10\n\t"
      "popl %%es\n\t"
      "popl %%ebp"
      : "+a"(in.ax), "+b"(in.bx), "+c"(in.cx), "+d"(in.dx)
      :
      : "esi", "edi", "memory", "cc");
  return in;
}

uint16_t Pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

}  // namespace

void BiosSetVideoMode(uint8_t mode) {
#if defined(KVILLERBO_TRACE)
  TraceVideoMode(mode);
#endif
  Int10({Pair(0x00, mode), 0, 0, 0});
}

void BiosSetTextMode(uint8_t mode) { Int10({Pair(0x00, mode), 0, 0, 0}); }

uint8_t BiosGetVideoMode() {
  return static_cast<uint8_t>(Int10({Pair(0x0F, 0), 0, 0, 0}).ax & 0xFF);
}

uint8_t BiosScreenColumns() { return FarRead8(BiosDataSegment, ScreenColumnsOffset); }

uint8_t BiosScreenRows() {
  const uint8_t lastRow = FarRead8(BiosDataSegment, LastRowOffset);
  return lastRow >= DefaultRows - 1 && lastRow < MostRows ? static_cast<uint8_t>(lastRow + 1)
                                                          : DefaultRows;
}

void BiosSetCursor(uint8_t row, uint8_t column) { Int10({Pair(0x02, 0), 0, 0, Pair(row, column)}); }

void BiosGetCursor(uint8_t* row, uint8_t* column) {
  const VideoRegisters out = Int10({Pair(0x03, 0), 0, 0, 0});
  *row = static_cast<uint8_t>(out.dx >> 8);
  *column = static_cast<uint8_t>(out.dx & 0xFF);
}

uint16_t BiosReadCell() { return Int10({Pair(0x08, 0), 0, 0, 0}).ax; }

void BiosWriteCell(uint8_t character, uint8_t attribute) {
  Int10({Pair(0x09, character), Pair(0, attribute), 1, 0});
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
  Int10({Pair(0x06, lines), Pair(attribute, 0), Pair(top, left), Pair(bottom, right)});
}

void VgaFrameBufferWrite(uint16_t offset, uint8_t colour) { FarWrite8(VgaSegment, offset, colour); }

void VgaFrameBufferFill(uint8_t colour) {
  uint32_t destination = 0;
  uint32_t count = VgaFrameBufferSize;
  asm volatile(
      "pushl %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosb %%al, %%es:(%%edi)\n\t"
      "popl %%es"
      : "+D"(destination), "+c"(count)
      : "a"(colour), "r"(VgaSegment)
      : "memory");
}
