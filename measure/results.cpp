// CARDMEAS's results: each line goes to the screen at once and into a
// buffer that becomes CARDMEAS.TXT at the end (CR LF line ends).
#include "console/console.h"
#include "env/counted_string.h"
#include "gus/gus.h"
#include "machine/machine.h"
#include "measure/measure.h"

namespace {

const uint16_t FileCapacity = 16384;

CountedString Line = {};
uint8_t File[FileCapacity];
uint16_t FileLength = 0;

void Append(char c) {
  if (Line.length < 255) Line.text[Line.length++] = static_cast<uint8_t>(c);
}

void AppendText(const char* text) {
  while (*text != 0) Append(*text++);
}

void AppendDecimal(uint32_t value) {
  char digits[10];
  uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n != 0) Append(digits[--n]);
}

void AppendHex(uint32_t value) {
  static const char HexDigits[] = "0123456789ABCDEF";
  AppendText("0x");
  uint8_t shift = 28;
  while (shift > 0 && (value >> shift) == 0) shift = static_cast<uint8_t>(shift - 4);
  for (;; shift = static_cast<uint8_t>(shift - 4)) {
    Append(HexDigits[(value >> shift) & 0xF]);
    if (shift == 0) break;
  }
}

void Key(const char* key) {
  Append(' ');
  AppendText(key);
  Append('=');
}

void Keep(uint8_t byte) {
  if (FileLength < FileCapacity) File[FileLength++] = byte;
}

}  // namespace

void ResultBegin(const char* record) {
  Line.length = 0;
  AppendText(record);
}

void ResultField(const char* key, uint32_t value) {
  Key(key);
  AppendDecimal(value);
}

void ResultHexField(const char* key, uint32_t value) {
  Key(key);
  AppendHex(value);
}

void ResultTextField(const char* key, const char* text) {
  Key(key);
  AppendText(text);
}

// A pending Ctrl-Break ends the program at the console's next line: the
// card is silenced and the lines so far saved before it.
void ResultEnd() {
  for (uint8_t i = 0; i < Line.length; ++i) Keep(Line.text[i]);
  Keep('\r');
  Keep('\n');
  if (CtrlBreakPending()) {
    GusReset(0);
    (void)ResultsSave();
  }
  ConsoleWriteLine(Line);
}

bool ResultsSave() { return DosWriteFile("CARDMEAS.TXT", File, FileLength); }
