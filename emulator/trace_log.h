// The port and event log behind --trace: one line per port access
// ("out8 0x0343 0x4c") and "# ..." lines for the show's events, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class TraceLog {
 public:
  // Writes to an open stream the caller owns, in blocks of about kBlock
  // bytes gathered in a buffer of its own; nullptr logs nothing.
  explicit TraceLog(std::FILE* out);
  // Hands the stream what is left.
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  static constexpr size_t kBlock = 64 * 1024;

  // Hands the stream the lines so far: before the caller flushes, reads or
  // closes it.
  void Flush();

  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);
  void In8(uint16_t port, uint8_t value);
  void In16(uint16_t port, uint16_t value);
  // A "# text" line.
  void Event(std::string_view text);

 private:
  // The longest port line ("out16 0xpppp 0xvvvv\n"): the buffer holds this
  // much past kBlock, so a line always fits and the block is handed over
  // after it.
  static constexpr size_t kLongestLine = 20;

  void Write(const char* bytes, size_t size);
  template <int kValueDigits, size_t kOpSize>
  void PortLine(const char (&op)[kOpSize], uint16_t port, unsigned value);
  std::FILE* out_;
  std::unique_ptr<char[]> buffer_;  // kBlock + kLongestLine bytes
  char* next_ = nullptr;            // where the next line goes
  char* full_ = nullptr;            // kBlock in: from here on, handed over
};
