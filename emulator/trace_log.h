// The port and event log behind --trace: one line per port access
// ("out8 0x0343 0x4c") and "# ..." lines for the show's events, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class TraceLog {
 public:
  // Writes to an open stream the caller owns; nullptr logs nothing.
  explicit TraceLog(std::FILE* out) : out_(out) {}

  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);
  void In8(uint16_t port, uint8_t value);
  void In16(uint16_t port, uint16_t value);
  // A "# text" line.
  void Event(std::string_view text);

 private:
  char* Room(size_t size) const;
  void Wrote(size_t size);
  void Write(const char* bytes, size_t size);
  template <int kValueDigits, size_t kOpSize>
  void PortLine(const char (&op)[kOpSize], uint16_t port, unsigned value);
  std::FILE* out_;
};
