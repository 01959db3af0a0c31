// The machine layer: what the program calls on the PC it runs on. Everything
// the program does to hardware goes through these operations; each platform
// implements them, and the program never knows which one it runs on.
#pragma once

#include <stdint.h>

// --- Supplied by the platform's own machine_access.h, the one on the
// build's include path (each platform keeps one in its include folder),
// inline where the platform can (one instruction each on DOS):
//
// x86 I/O ports. Each call is exactly one access, made at once, in call
// order; a read whose value is thrown away still happens.
//   void OutByte(uint16_t port, uint8_t value);
//   void OutWord(uint16_t port, uint16_t value);  // one 16-bit write: low
//                                                 // byte to port, high to port + 1
//   uint8_t InByte(uint16_t port);
//   uint16_t InWord(uint16_t port);               // low byte from port, high from port + 1
//
// Blocks of constant data that may lie outside the program's data segment
// (the media, the environment). Each block is below 64 KiB.
//   struct FarBytes { ... };                       // where a block lies
//   uint8_t FarByte(FarBytes block, uint16_t offset);
#include "machine_access.h"

// --- BIOS video service (interrupt 0x10).
// Function 0x00: the show's switch to graphics mode 0x13.
void BiosSetVideoMode(uint8_t mode);
// The same BIOS call made by the console for its text modes; kept apart so
// the emulated PC can tell the show's mode change from the console's.
void BiosSetTextMode(uint8_t mode);
// Function 0x0F: the current mode.
uint8_t BiosGetVideoMode();
// Columns of the current text mode (BIOS data area 0040:004A).
uint8_t BiosScreenColumns();
// Rows of the current text mode: 0040:0084 plus one where the BIOS keeps it
// (EGA and later, and taller after a font load), else 25.
uint8_t BiosScreenRows();
// Functions 0x02 / 0x03 on page 0.
void BiosSetCursor(uint8_t row, uint8_t column);
void BiosGetCursor(uint8_t* row, uint8_t* column);
// Function 0x08: character (low byte) and attribute (high byte) at the cursor.
uint16_t BiosReadCell();
// Function 0x09 with a count of 1: one cell at the cursor; the cursor stays.
void BiosWriteCell(uint8_t character, uint8_t attribute);
// Function 0x06: scrolls the window up by lines (0 clears it), new lines
// blank in the attribute.
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);

// --- VGA mode 0x13 frame buffer at segment 0xA000: 200 lines of 320 bytes.
const uint16_t VgaFrameBufferSize = 64000;
void VgaFrameBufferWrite(uint16_t offset, uint8_t colour);
void VgaFrameBufferFill(uint8_t colour);

// --- BIOS timer tick count at 0040:006C, about 18.2 ticks a second.
uint32_t BiosTickCount();

// --- The calibrated busy wait behind the console's millisecond wait.
void DelayCalibrate();
void DelayMilliseconds(uint16_t ms);

// --- Keyboard and Ctrl-Break.
// Discards every keystroke waiting in the BIOS keyboard buffer.
void BiosFlushKeyboard();
// Takes over the Ctrl-Break interrupt (0x1B); a break then only marks itself
// pending until the program clears it.
void HookCtrlBreak();
bool CtrlBreakPending();
void ClearCtrlBreak();
// Puts back every interrupt vector taken over.
void RestoreVectors();

// Ends the process with the exit code through the operating system.
[[noreturn]] void DosExit(uint8_t code);

// The process environment block: entries NAME=VALUE each ended by a NUL,
// then an empty entry. size is how many bytes may be read (0: no block).
struct EnvironmentView {
  FarBytes bytes;
  uint16_t size;
};
EnvironmentView ProcessEnvironment();

// --- A file in the current directory, created (or emptied) and written
// whole; false when the operating system reports an error.
bool DosWriteFile(const char* name, const uint8_t* data, uint16_t count);

// --- Events the emulated PC's trace records next to the port accesses;
// the DOS build ignores them.
enum class MachineEvent : uint8_t { Clear, Line, Wait, TextMode, Exit };
void MachineTrace(MachineEvent event, uint16_t value, const uint8_t* text, uint8_t length);
