// Counted strings: a length byte followed by that many code page 437
// characters, the text type shared by the show, the driver and the lookup.
#pragma once

#include <stdint.h>

template <uint8_t Capacity>
struct CountedText {
  uint8_t length;
  uint8_t text[Capacity];
};

// Room for the longest counted string, 255 characters.
using CountedString = CountedText<255>;

// A counted string from a string literal, at compile time.
template <uint8_t Capacity = 255, unsigned N>
constexpr CountedText<Capacity> MakeCounted(const char (&literal)[N]) {
  static_assert(N - 1 <= Capacity, "text longer than its counted string");
  CountedText<Capacity> result{};
  result.length = static_cast<uint8_t>(N - 1);
  for (unsigned i = 0; i + 1 < N; ++i) result.text[i] = static_cast<uint8_t>(literal[i]);
  return result;
}
