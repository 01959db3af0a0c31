// The trace build's log (KVTRACE.EXE): every port access and the show's
// events as text lines, the host's --trace format, buffered and written to
// KVTRACE.TXT in the current directory with DOS file calls. A line's text
// goes out as its code page 437 bytes.
#include <stdint.h>

#include "machine/machine.h"
#include "platform/dos/trace/trace_dos.h"

namespace {

const char FileName[] = "KVTRACE.TXT";
const uint16_t BufferSize = 8192;
const uint16_t LongestLine = 300;  // "# line " and 255 characters, with room

uint8_t Buffer[BufferSize];
uint16_t Used = 0;
uint16_t Handle = 0;
bool Opened = false;
bool Failed = false;

// int 0x21 function 0x3C (create), then 0x40 (write) per flush, 0x3E at the
// end; a failed call stops the log, the show goes on.
void Flush() {
  if (Used == 0 || Failed) {
    Used = 0;
    return;
  }
  bool error;
  if (!Opened) {
    uint16_t handle;
    asm volatile("movb $0x3C, %%ah\n\tint $0x21"
                 : "=a"(handle), "=@ccc"(error)
                 : "c"(0), "d"(FileName)
                 : "memory");
    if (error) {
      Failed = true;
      Used = 0;
      return;
    }
    Handle = handle;
    Opened = true;
  }
  uint16_t written;
  asm volatile("movb $0x40, %%ah\n\tint $0x21"
               : "=a"(written), "=@ccc"(error)
               : "b"(Handle), "c"(Used), "d"(Buffer)
               : "memory");
  if (error || written != Used) Failed = true;
  Used = 0;
}

void Close() {
  Flush();
  if (!Opened) return;
  bool error;
  asm volatile("movb $0x3E, %%ah\n\tint $0x21" : "=@ccc"(error) : "b"(Handle) : "eax", "memory");
  Opened = false;
}

void Room() {
  if (Used > BufferSize - LongestLine) Flush();
}

void Put(uint8_t c) { Buffer[Used++] = c; }

void PutText(const char* text) {
  while (*text != 0) Put(static_cast<uint8_t>(*text++));
}

void PutHex(uint16_t value, uint8_t digits) {
  static const char Digits[] = "0123456789abcdef";
  Put('0');
  Put('x');
  for (int8_t shift = static_cast<int8_t>(4 * (digits - 1)); shift >= 0; shift -= 4) {
    Put(static_cast<uint8_t>(Digits[(value >> shift) & 0xF]));
  }
}

void PutDecimal(uint16_t value) {
  char digits[5];
  uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  while (n != 0) Put(static_cast<uint8_t>(digits[--n]));
}

}  // namespace

void TracePort(TracedAccess access, uint16_t port, uint16_t value) {
  static const char* const Names[] = {"out8 ", "out16 ", "in8 ", "in16 "};
  const bool word = access == TracedAccess::Out16 || access == TracedAccess::In16;
  Room();
  PutText(Names[static_cast<uint8_t>(access)]);
  PutHex(port, 4);
  Put(' ');
  PutHex(value, word ? 4 : 2);
  Put('\n');
}

void TraceVideoMode(uint8_t mode) {
  Room();
  PutText("# video-mode ");
  PutHex(mode, 2);
  Put('\n');
}

void MachineTrace(MachineEvent event, uint16_t value, const uint8_t* text, uint8_t length) {
  Room();
  switch (event) {
    case MachineEvent::Clear: PutText("# clear"); break;
    case MachineEvent::Line:
      PutText("# line ");
      for (uint8_t i = 0; i < length; ++i) Put(text[i]);
      break;
    case MachineEvent::Wait:
      PutText("# wait ");
      PutDecimal(value);
      break;
    case MachineEvent::TextMode:
      PutText("# text-mode ");
      PutDecimal(value);
      break;
    case MachineEvent::Exit:
      PutText("# exit ");
      PutDecimal(value);
      break;
  }
  Put('\n');
  if (event == MachineEvent::Exit) Close();
}
