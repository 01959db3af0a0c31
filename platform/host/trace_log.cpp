// Formats the trace lines by hand into the stream's buffer: a line costs a
// few stores and one unlocked write, where a formatted print cost most of
// a traced run.
#include "platform/host/trace_log.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char* PutHex(char* at, unsigned value, int digits) {
  for (int d = digits - 1; d >= 0; --d) {
    at[d] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return at + digits;
}

}  // namespace

void TraceLog::Port(std::string_view op, uint16_t port, unsigned value, int digits) {
  if (out_ == nullptr) return;
  // "out16 0x0343 0x1234\n" is the longest line.
  char line[32];
  char* at = line;
  std::memcpy(at, op.data(), op.size());
  at += op.size();
  std::memcpy(at, " 0x", 3);
  at = PutHex(at + 3, port, 4);
  std::memcpy(at, " 0x", 3);
  at = PutHex(at + 3, value, digits);
  *at++ = '\n';
  fwrite_unlocked(line, 1, static_cast<size_t>(at - line), out_);
}

void TraceLog::Event(std::string_view text) {
  if (out_ == nullptr) return;
  // The text ends at a NUL, as a C string would.
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr) text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  fwrite_unlocked("# ", 1, 2, out_);
  fwrite_unlocked(text.data(), 1, text.size(), out_);
  fputc_unlocked('\n', out_);
}
