// SCRDUMP.EXE: writes what the tests in DOSBox look at to the file named on
// its command line: the 80x25 text screen at B800 (4,000 bytes), the cursor
// row and column, the vectors 0x1B and 0x23 (offset, segment), the video
// mode, the screen columns, the BIOS's last-row byte (0040:0084) and how
// many keystrokes wait in the BIOS keyboard buffer. Exit code 0, or 1 if
// the file fails.
#include <stdint.h>

#include "machine/machine.h"
#include "machine/program_main.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/far_memory.h"

namespace {

const uint16_t TextSegment = 0xB800;
const uint16_t ScreenBytes = 4000;
const uint16_t BreakVectorOffset = 0x1B * 4;
const uint16_t CtrlCVectorOffset = 0x23 * 4;
const uint16_t CommandTailOffset = 0x80;
const uint16_t BiosDataSegment = 0x0040;
const uint16_t LastRowOffset = 0x0084;
const uint16_t KeyboardHeadOffset = 0x001A;  // then the tail at 0x001C
const uint16_t KeyboardBufferBytes = 32;     // 16 keystrokes of two bytes

uint8_t Dump[ScreenBytes + 14];
char FileName[128];

// The first word of the command tail, as an ASCIIZ name.
void ReadFileName() {
  const uint8_t length = FarRead8(kv_psp_segment, CommandTailOffset);
  uint16_t at = CommandTailOffset + 1;
  const uint16_t end = static_cast<uint16_t>(at + length);
  while (at < end && FarRead8(kv_psp_segment, at) == ' ') ++at;
  uint16_t n = 0;
  while (at < end && n + 1u < sizeof FileName) {
    const uint8_t c = FarRead8(kv_psp_segment, at++);
    if (c == ' ' || c == '\r') break;
    FileName[n++] = static_cast<char>(c);
  }
  FileName[n] = 0;
}

void CopyFar(uint16_t segment, uint16_t offset, uint16_t count, uint8_t* to) {
  for (uint16_t i = 0; i < count; ++i) to[i] = FarRead8(segment, static_cast<uint16_t>(offset + i));
}

}  // namespace

void ProgramMain() {
  ReadFileName();
  CopyFar(TextSegment, 0, ScreenBytes, Dump);
  uint8_t* tail = Dump + ScreenBytes;
  BiosGetCursor(&tail[0], &tail[1]);
  CopyFar(0, BreakVectorOffset, 4, tail + 2);
  CopyFar(0, CtrlCVectorOffset, 4, tail + 6);
  tail[10] = BiosGetVideoMode();
  tail[11] = BiosScreenColumns();
  tail[12] = FarRead8(BiosDataSegment, LastRowOffset);
  const uint16_t head = FarRead16(BiosDataSegment, KeyboardHeadOffset);
  const uint16_t end = FarRead16(BiosDataSegment, KeyboardHeadOffset + 2);
  tail[13] = static_cast<uint8_t>(((end - head + KeyboardBufferBytes) % KeyboardBufferBytes) / 2);
  DosExit(DosWriteFile(FileName, Dump, sizeof Dump) ? 0 : 1);
}
