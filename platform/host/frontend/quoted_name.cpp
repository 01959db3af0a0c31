// Shell-escape quoting of names with control characters.
#include "platform/host/frontend/quoted_name.h"

namespace {

// The parameter is unsigned because plain char may be signed: a UTF-8 byte such as 0xC3 would then
// be negative and pass the test for < 0x20. Bytes from 0x80 up count as plain.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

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
  // Three octal digits every time, so that a digit following in the name cannot be read as part of
  // the escape: 0x01 gives \001 and 0x7F gives \177.
  const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                         static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
  out.append(digits, sizeof digits);
}

}  // namespace

std::string QuotedName(std::string_view text) {
  bool has_control = false;
  for (char c : text) has_control = has_control || IsControl(static_cast<unsigned char>(c));
  // Without a control character the name comes back as it is, with no quotes added even around
  // spaces.
  if (!has_control) return std::string(text);

  // Runs of plain characters in '...' (a quote itself as \'), runs of
  // control characters in $'...'.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool control = IsControl(static_cast<unsigned char>(text[i]));
    out += control ? "$'" : "'";
    // The first character of a run matches control by definition, so each turn of the outer loop
    // moves i on. A newline between a and b gives 'a'$'\n''b'.
    for (; i < text.size() && IsControl(static_cast<unsigned char>(text[i])) == control; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (control) {
        AppendEscaped(out, c);
      } else if (c == '\'') {
        out += "'\\''";
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '\'';
  }
  return out;
}
