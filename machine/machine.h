// The machine layer: the one seam between the program and the PC it runs on.
// Everything the program does to hardware goes through these operations; the
// DOS build implements them with real instructions and BIOS/DOS calls
// (platform/dos), the host build with the emulated PC (platform/host).
#pragma once

#include <stdint.h>

// --- x86 I/O ports. Each call is exactly one access, made at once, in call
// order; a read whose value is thrown away still happens. On DOS they are
// in and out instructions in place (platform/dos/machine_inline.h).
#if !defined(KVILLERBO_DOS)
void OutByte(uint16_t port, uint8_t value);
// One 16-bit write: low byte to port, high byte to port + 1, in one bus cycle.
void OutWord(uint16_t port, uint16_t value);
uint8_t InByte(uint16_t port);
// One 16-bit read: low byte from port, high byte from port + 1.
uint16_t InWord(uint16_t port);
#endif

// --- BIOS video service (interrupt 0x10).
// Function 0x00: the show's switch to graphics mode 0x13.
void BiosSetVideoMode(uint8_t mode);
// The same BIOS call made by the console for its text modes; kept apart so
// the host can tell the show's mode change from the console's.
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
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right);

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

// --- Blocks of constant data that may lie outside the program's data
// segment (the media). Each block is below 64 KiB.
#if defined(KVILLERBO_DOS)
struct FarBytes {
  uint16_t segment;
};
#else
struct FarBytes {
  const uint8_t* data;
};
#endif
#if !defined(KVILLERBO_DOS)
uint8_t FarByte(FarBytes block, uint16_t offset);
#endif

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

// --- Events the host's trace records next to the port accesses; the DOS
// build ignores them.
enum class MachineEvent : uint8_t { Clear, Line, Wait, TextMode, Exit };
void MachineTrace(MachineEvent event, uint16_t value, const uint8_t* text,
                  uint8_t length);

#if defined(KVILLERBO_DOS)
#include "platform/dos/machine_inline.h"
#endif
