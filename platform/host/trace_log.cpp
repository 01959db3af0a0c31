// Formats the trace lines by hand into the stream's buffer (the front end
// gives it 1 MiB, so the file is written in large blocks): a line costs a
// few stores, where a formatted print cost most of a traced run.
#include "platform/host/trace_log.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

template <int kDigits>
char* PutHex(char* at, unsigned value) {
  for (int d = kDigits - 1; d >= 0; --d) {
    at[d] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return at + kDigits;
}

// "op 0xPPPP 0xVV\n" into line (24 bytes hold the longest); its length.
// value has at most kDigits hex digits.
template <int kDigits, size_t kOpSize>
size_t PortLine(char* line, const char (&op)[kOpSize], uint16_t port, unsigned value) {
  char* at = line;
  std::memcpy(at, op, kOpSize - 1);
  at += kOpSize - 1;
  std::memcpy(at, " 0x", 3);
  at = PutHex<4>(at + 3, port);
  std::memcpy(at, " 0x", 3);
  at = PutHex<kDigits>(at + 3, value);
  *at++ = '\n';
  return static_cast<size_t>(at - line);
}

}  // namespace

// Straight into the stream's buffer while it has room, as putc_unlocked
// does with glibc's stream fields; otherwise through the stream.
void TraceLog::Write(const char* bytes, size_t size) {
#if defined(__GLIBC__)
  if (static_cast<size_t>(out_->_IO_write_end - out_->_IO_write_ptr) >= size) {
    std::memcpy(out_->_IO_write_ptr, bytes, size);
    out_->_IO_write_ptr += size;
    return;
  }
#endif
  fwrite_unlocked(bytes, 1, size, out_);
}

void TraceLog::Out8(uint16_t port, uint8_t value) {
  if (out_ == nullptr) return;
  char line[24];
  Write(line, PortLine<2>(line, "out8", port, value));
}

void TraceLog::Out16(uint16_t port, uint16_t value) {
  if (out_ == nullptr) return;
  char line[24];
  Write(line, PortLine<4>(line, "out16", port, value));
}

void TraceLog::In8(uint16_t port, uint8_t value) {
  if (out_ == nullptr) return;
  char line[24];
  Write(line, PortLine<2>(line, "in8", port, value));
}

void TraceLog::In16(uint16_t port, uint16_t value) {
  if (out_ == nullptr) return;
  char line[24];
  Write(line, PortLine<4>(line, "in16", port, value));
}

void TraceLog::Event(std::string_view text) {
  if (out_ == nullptr) return;
  // The text ends at a NUL, as a C string would.
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr) text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  Write("# ", 2);
  Write(text.data(), text.size());
  Write("\n", 1);
}
