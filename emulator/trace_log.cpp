// Formats the trace lines by hand into a buffer of the log's own, handed
// to the stream in blocks of 64 KiB by fwrite: a line costs a few stores,
// where a formatted print cost most of a traced run.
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

TraceLog::TraceLog(std::FILE* out) : out_(out) {
  if (out_ == nullptr) return;
  buffer_.reset(new char[kBlock + kLongestLine]);
  next_ = buffer_.get();
  full_ = next_ + kBlock;
}

TraceLog::~TraceLog() { Flush(); }

// Out of line, so that the lines' own path saves no register for it.
[[gnu::noinline]] void TraceLog::Flush() {
  if (out_ == nullptr || next_ == buffer_.get()) return;
  std::fwrite(buffer_.get(), 1, static_cast<size_t>(next_ - buffer_.get()), out_);
  next_ = buffer_.get();
}

void TraceLog::Write(const char* bytes, size_t size) {
  if (size > static_cast<size_t>(full_ + kLongestLine - next_)) {
    Flush();
    if (size > kBlock) {
      std::fwrite(bytes, 1, size, out_);
      return;
    }
  }
  std::memcpy(next_, bytes, size);
  next_ += size;
  if (next_ >= full_) Flush();
}

// "op 0xpppp 0xvv\n", value with kValueDigits (2 or 4) hex digits.
template <int kValueDigits, size_t kOpSize>
void TraceLog::PortLine(const char (&op)[kOpSize], uint16_t port, unsigned value) {
  if (out_ == nullptr) return;
  static_assert((kOpSize - 1) + 7 + 3 + kValueDigits + 1 <= kLongestLine);
  char* at = next_;
  char* const full = full_;  // read before the stores, which may alias it
  std::memcpy(at, op, kOpSize - 1);
  at += kOpSize - 1;
  std::memcpy(at, " 0x", 3);
  at = PutHexByte(PutHexByte(at + 3, port >> 8), port);
  std::memcpy(at, " 0x", 3);
  at += 3;
  if constexpr (kValueDigits == 4) at = PutHexByte(at, value >> 8);
  at = PutHexByte(at, value);
  *at = '\n';
  next_ = at + 1;
  if (next_ >= full) Flush();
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
