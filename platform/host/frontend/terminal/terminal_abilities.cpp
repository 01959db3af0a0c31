// The terminfo entry read, the table of known TERMs and the locale's codeset.
#include "platform/host/frontend/terminal/terminal_abilities.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Indices in terminfo's standard order.
constexpr int kMaxColours = 13;
// These five index the string section while kMaxColours indexes the numbers, so the two values of
// 13 do not clash.
constexpr int kCursorAddress = 10;
constexpr int kHideCursor = 13;
constexpr int kShowCursor = 16;
constexpr int kEnterScreen = 28;
constexpr int kLeaveScreen = 40;

// Reads a signed little-endian 16-bit value whatever the host's byte order: FF FF gives 65535 -
// 65536 = -1. Both bytes must exist; ParseTermInfo checks the file's size before it reads.
int Short(std::string_view bytes, size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  const int value = low | (high << 8);
  return value >= 0x8000 ? value - 0x10000 : value;
}

// A string without its padding ("$<5>"), which the terminal does not take.
std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        // Leaves i on the '>', which the loop's increment then skips. A "$<" without a closing '>'
        // is kept as ordinary text.
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A terminal of a kind the table knows, where no terminfo entry is installed.
struct KnownTerm {
  const char* prefix;
  // -1 means no colours, the same as TermInfo's default.
  int colours;
  bool alternate_screen;
  bool cursor_visibility;
};

constexpr KnownTerm kKnownTerms[] = {
    {"xterm", 8, true, true},    {"screen", 8, true, true},   {"tmux", 8, true, true},
    {"rxvt", 8, true, true},     {"linux", 8, false, true},   {"vt100", -1, false, false},
    {"vt102", -1, false, false}, {"vt220", -1, false, false},
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<TermInfo> FromTable(std::string_view term) {
  for (const KnownTerm& known : kKnownTerms) {
    // The first matching prefix wins. A term shorter than the prefix gives a shorter substring and
    // so does not match.
    if (term.substr(0, std::string_view(known.prefix).size()) != known.prefix) continue;
    TermInfo info;
    info.cursor_address = "\x1b[%i%p1%d;%p2%dH";
    info.colours = known.colours;
    // The suffixes override the table's count: "screen-256color" gets 256 instead of 8, and
    // "xterm-mono" gets -1.
    if (EndsWith(term, "-256color")) info.colours = 256;
    if (EndsWith(term, "-mono") || EndsWith(term, "-m")) info.colours = -1;
    if (known.alternate_screen) {
      info.enter_screen = "\x1b[?1049h";
      info.leave_screen = "\x1b[?1049l";
    }
    if (known.cursor_visibility) {
      info.hide_cursor = "\x1b[?25l";
      info.show_cursor = "\x1b[?25h";
    }
    return info;
  }
  return std::nullopt;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string rather than nullopt; ParseTermInfo then refuses it as too
  // short.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The compiled entry of term, from the folders ncurses looks in.
std::optional<TermInfo> FindTermInfo(const std::string& term) {
  // The name becomes the last part of a path, so a '/' or a leading '.' would lead out of the
  // entry folders.
  if (term.empty() || term.find('/') != std::string::npos || term[0] == '.') return std::nullopt;
  // Searched in the order they are added: TERMINFO, the home folder, TERMINFO_DIRS, then the usual
  // ones.
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && own[0] != '\0')
    folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr) {
    std::string list = dirs;
    // The <= lets an empty item at the end count too. "a::b" gives a, the default folder and b,
    // and an empty variable gives the default folder alone.
    for (size_t start = 0; start <= list.size();) {
      const size_t end = std::min(list.find(':', start), list.size());
      folders.push_back(end > start ? list.substr(start, end - start) : "/usr/share/terminfo");
      start = end + 1;
    }
  }
  for (const char* usual : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    folders.emplace_back(usual);
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  // Entries lie in a folder named after the first character or after its hex code, depending on
  // the system: "x/xterm" or "78/xterm".
  const std::string hex = {kHex[first >> 4], kHex[first & 15]};
  for (const std::string& folder : folders) {
    for (const std::string& sub : {std::string(1, term[0]), hex}) {
      if (const std::optional<std::string> file = ReadWhole(folder + "/" + sub + "/" + term)) {
        // A file that does not parse does not end the search; the next folder is tried.
        if (std::optional<TermInfo> info = ParseTermInfo(*file)) return info;
      }
    }
  }
  return std::nullopt;
}

// The codeset of this process's locale as the environment sets it.
std::string LocaleCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string that current points to.
  const std::string previous = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    // Copied before the old locale is put back, since the returned pointer may not outlast that
    // change. The locale is process-wide, so the rest of the program must find it as it was.
    codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
  }
  // Not installed here: the name's own charset part, if it has one.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides, even if its name has
    // no charset part.
    if (value == nullptr || value[0] == '\0') continue;
    const std::string locale = value;
    const size_t dot = locale.find('.');
    if (dot == std::string::npos) return "ANSI_X3.4-1968";
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15". Without an '@' the length is huge and substr
    // stops at the end of the name.
    return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  }
  return "ANSI_X3.4-1968";
}

}  // namespace

std::optional<TermInfo> ParseTermInfo(std::string_view file) {
  // The header is six 16-bit values: the magic number and five section sizes.
  if (file.size() < 12) return std::nullopt;
  const int magic = Short(file, 0);
  if (magic != 0432 && magic != 01036) return std::nullopt;
  // The two magic numbers differ in how wide the numbers are: 01036 marks 32-bit ones, 0432 16-bit
  // ones. String offsets take two bytes in both.
  const size_t number_size = magic == 01036 ? 4 : 2;
  const int names = Short(file, 2);
  const int booleans = Short(file, 4);
  const int numbers = Short(file, 6);
  const int strings = Short(file, 8);
  const int table = Short(file, 10);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(booleans);
  // The numbers start at an even offset: 20 bytes of names and 37 booleans end at 69, so they
  // begin at 70.
  at += at % 2;
  const size_t number_at = at;
  const size_t offset_at = number_at + static_cast<size_t>(numbers) * number_size;
  const size_t table_at = offset_at + static_cast<size_t>(strings) * 2;
  // Every later read lies below this sum, so this one check covers them all.
  if (table_at + static_cast<size_t>(table) > file.size()) return std::nullopt;
  TermInfo info;
  // An entry may leave out trailing numbers; colours then stays at -1.
  if (numbers > kMaxColours) {
    const size_t where = number_at + kMaxColours * number_size;
    // Short extends the sign, so the low half is masked before the high half is joined to it. Two
    // halves of FFFF give -1 again, the mark of an absent number.
    info.colours = number_size == 2
                       ? Short(file, where)
                       : static_cast<int>(static_cast<uint32_t>(Short(file, where) & 0xFFFF) |
                                          static_cast<uint32_t>(Short(file, where + 2)) << 16);
  }
  const auto string = [&](int index) -> std::optional<std::string> {
    if (index >= strings) return std::nullopt;
    const int offset = Short(file, offset_at + static_cast<size_t>(index) * 2);
    // Negative offsets mark capabilities that are absent or cancelled.
    if (offset < 0 || offset >= table) return std::nullopt;
    const std::string_view rest =
        file.substr(table_at + static_cast<size_t>(offset), static_cast<size_t>(table - offset));
    const size_t end = rest.find('\0');
    // A string must end within the table; one that runs to its edge without a NUL is treated as
    // absent.
    if (end == std::string_view::npos) return std::nullopt;
    return WithoutPadding(rest.substr(0, end));
  };
  info.cursor_address = string(kCursorAddress);
  info.enter_screen = string(kEnterScreen);
  info.leave_screen = string(kLeaveScreen);
  info.hide_cursor = string(kHideCursor);
  info.show_cursor = string(kShowCursor);
  return info;
}

TerminalCharset CharsetOfCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    // Dropping separators and raising a to z lets "utf-8", "UTF_8" and "utf8" all compare as
    // "UTF8". The letters are converted by hand, so the locale has no influence.
    if (c == '-' || c == '_') continue;
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (name == "UTF8") return TerminalCharset::kUtf8;
  if (name == "ISO88591" || name == "ISO885915" || name == "LATIN1" || name == "LATIN9" ||
      name == "CP1252") {
    return TerminalCharset::kLatin1;
  }
  // Also where LocaleCodeset's fallback name ends up, as it matches none of the above.
  return TerminalCharset::kAscii;
}

TerminalAbilities AbilitiesFor(const char* term, const std::optional<TermInfo>& terminfo,
                               const char* colorterm, const char* no_color,
                               std::string_view codeset) {
  TerminalAbilities abilities;
  // Set before the early returns, so the charset is right even for a terminal that cannot draw.
  abilities.charset = CharsetOfCodeset(codeset);
  if (term == nullptr || term[0] == '\0') return abilities;
  // A given entry is used alone; the table does not fill in what it lacks.
  const std::optional<TermInfo> info = terminfo ? terminfo : FromTable(term);
  if (!info || !info->cursor_address) return abilities;
  abilities.can_draw = true;
  // Taken only as a pair, since entering a screen that cannot be left again would strand the user
  // there. The cursor's two sequences follow the same rule.
  abilities.enter_screen = info->enter_screen && info->leave_screen ? *info->enter_screen : "";
  abilities.leave_screen = info->enter_screen && info->leave_screen ? *info->leave_screen : "";
  abilities.hide_cursor = info->hide_cursor && info->show_cursor ? *info->hide_cursor : "";
  abilities.show_cursor = info->hide_cursor && info->show_cursor ? *info->show_cursor : "";
  const std::string_view depth = colorterm != nullptr ? colorterm : "";
  // Tested first, so NO_COLOR wins over COLORTERM and over the entry's count.
  if (no_color != nullptr && no_color[0] != '\0') {
    abilities.colours = TerminalColours::kNone;
  } else if (info->colours >= 8 && (depth == "truecolor" || depth == "24bit")) {
    // Eight colours in the entry are enough here: a plain "xterm" with COLORTERM=truecolor gets
    // 24-bit colour.
    abilities.colours = TerminalColours::kTrueColour;
  } else if (info->colours >= 256) {
    // Counts between 8 and 255, such as 88, use the 8 basic colours; fewer than 8 leave the
    // default, kNone.
    abilities.colours = TerminalColours::k256;
  } else if (info->colours >= 8) {
    abilities.colours = TerminalColours::k8;
  }
  return abilities;
}

TerminalAbilities TerminalAbilitiesFromEnvironment() {
  const char* term = std::getenv("TERM");
  // FindTermInfo takes a std::string, which must not be built from null, so an unset TERM is
  // handled before the call.
  return AbilitiesFor(term, term != nullptr ? FindTermInfo(term) : std::nullopt,
                      std::getenv("COLORTERM"), std::getenv("NO_COLOR"), LocaleCodeset());
}

TerminalAbilities XtermAbilities() {
  // Goes straight to the table, so the result depends neither on installed entries nor on the
  // environment. With no COLORTERM given, the "-256color" suffix settles on k256.
  return AbilitiesFor("xterm-256color", FromTable("xterm-256color"), nullptr, nullptr, "UTF-8");
}
