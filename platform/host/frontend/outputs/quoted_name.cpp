// Shell-escape quoting of names with control characters.
#include "platform/host/frontend/outputs/quoted_name.h"

#include <cstdint>

namespace {

// The length of the UTF-8 character at text[i], or 0 where no valid one
// starts (a stray byte, an overlong or cut-off sequence, a surrogate).
size_t CharacterLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  // The lead byte gives the length; the smallest code point of each length
  // rules out overlong forms.
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || i + length > text.size()) return 0;
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const uint32_t least = kLeast[length];
  uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The unit at text[i] (a character, or a byte that is none) and whether it
// is shown escaped: the C0 and C1 controls, DEL, and bytes that are no
// character (a terminal could read 0x9B alone as CSI).
struct Unit {
  size_t length;
  bool control;
};

Unit UnitAt(std::string_view text, size_t i) {
  const size_t length = CharacterLength(text, i);
  if (length == 0) return {1, true};
  const auto lead = static_cast<unsigned char>(text[i]);
  if (length == 1) return {1, lead < 0x20 || lead == 0x7F};
  // U+0080..U+009F: C2 80..C2 9F.
  return {length, lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0};
}

// One control character as $'...' writes it.
void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case 0x1B: out += "\\E"; return;
    default: break;
  }
  const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                         static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
  out.append(digits, sizeof digits);
}

}  // namespace

std::string QuotedName(std::string_view text) {
  bool has_control = false;
  for (size_t i = 0; i < text.size() && !has_control;) {
    const Unit unit = UnitAt(text, i);
    has_control = unit.control;
    i += unit.length;
  }
  if (!has_control) return std::string(text);

  // Runs of plain characters in '...' (a quote itself as \'), runs of
  // control characters in $'...', byte by byte.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool control = UnitAt(text, i).control;
    out += control ? "$'" : "'";
    while (i < text.size()) {
      const Unit unit = UnitAt(text, i);
      if (unit.control != control) break;
      for (size_t k = i; k < i + unit.length; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (control) {
          AppendEscaped(out, c);
        } else if (c == '\'') {
          out += "'\\''";
        } else {
          out += static_cast<char>(c);
        }
      }
      i += unit.length;
    }
    out += '\'';
  }
  return out;
}
