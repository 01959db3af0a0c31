// Formats the trace lines by hand, straight into the stream's buffer while
// it has room (the front end gives it 256 KiB, so the file is written in
// large blocks): a line costs a few stores, where a formatted print cost
// most of a traced run.
#include "emulator/trace_log.h"

#include <array>
#include <cstring>

namespace {

// Two lower-case hex digits for every byte.
constexpr auto kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (size_t b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
  return pairs;
}();

char* PutHexByte(char* at, unsigned byte) {
  std::memcpy(at, kHexPairs[byte & 0xFF].data(), 2);
  return at + 2;
}

}  // namespace

#if defined(__GLIBC__)
// Room for size bytes in the stream's buffer, found as putc_unlocked finds
// it, from glibc's stream fields; nullptr when the stream must be called.
char* TraceLog::Room(size_t size) const {
  return static_cast<size_t>(out_->_IO_write_end - out_->_IO_write_ptr) >= size
             ? out_->_IO_write_ptr
             : nullptr;
}
void TraceLog::Wrote(size_t size) { out_->_IO_write_ptr += size; }
#else
char* TraceLog::Room(size_t) const { return nullptr; }
void TraceLog::Wrote(size_t) {}
#endif

void TraceLog::Write(const char* bytes, size_t size) {
  if (char* at = Room(size)) {
    std::memcpy(at, bytes, size);
    Wrote(size);
    return;
  }
  fwrite_unlocked(bytes, 1, size, out_);
}

// "op 0xpppp 0xvv\n", value with kValueDigits (2 or 4) hex digits.
template <int kValueDigits, size_t kOpSize>
void TraceLog::PortLine(const char (&op)[kOpSize], uint16_t port, unsigned value) {
  if (out_ == nullptr) return;
  constexpr size_t kLength = (kOpSize - 1) + 7 + 3 + kValueDigits + 1;
  char local[kLength];
  char* const room = Room(kLength);
  char* const line = room != nullptr ? room : local;
  char* at = line;
  std::memcpy(at, op, kOpSize - 1);
  at += kOpSize - 1;
  std::memcpy(at, " 0x", 3);
  at = PutHexByte(PutHexByte(at + 3, port >> 8), port);
  std::memcpy(at, " 0x", 3);
  at += 3;
  if constexpr (kValueDigits == 4) at = PutHexByte(at, value >> 8);
  at = PutHexByte(at, value);
  *at = '\n';
  if (line == local) {
    fwrite_unlocked(local, 1, kLength, out_);
  } else {
    Wrote(kLength);
  }
}

void TraceLog::Out8(uint16_t port, uint8_t value) { PortLine<2>("out8", port, value); }
void TraceLog::Out16(uint16_t port, uint16_t value) { PortLine<4>("out16", port, value); }
void TraceLog::In8(uint16_t port, uint8_t value) { PortLine<2>("in8", port, value); }
void TraceLog::In16(uint16_t port, uint16_t value) { PortLine<4>("in16", port, value); }

void TraceLog::Event(std::string_view text) {
  if (out_ == nullptr) return;
  // The text ends at a NUL, as a C string would.
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr)
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  Write("# ", 2);
  Write(text.data(), text.size());
  Write("\n", 1);
}
