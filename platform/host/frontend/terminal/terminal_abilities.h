// What the user's terminal can show, for the terminal view. TERM's terminfo
// entry says whether the cursor can be moved at all (cup), how many colours
// there are (colors), and how to enter and leave the alternate screen
// (smcup, rmcup) and hide and show the cursor (civis, cnorm); a small table
// of known TERMs stands in where no entry is installed, and a TERM neither
// knows cannot draw. COLORTERM=truecolor or 24bit gives 24-bit colour to a
// terminal with 256; NO_COLOR (set, not empty) gives none. The locale's
// character set (LC_ALL, LC_CTYPE, LANG, as the C library reads them, or
// the name's own ".charset" where that locale is not installed) says what
// bytes the glyphs are sent as: UTF-8, Latin-1, or ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class TerminalColours { kNone, k8, k256, kTrueColour };
enum class TerminalCharset { kUtf8, kLatin1, kAscii };

struct TerminalAbilities {
  bool can_draw = false;
  TerminalColours colours = TerminalColours::kNone;
  TerminalCharset charset = TerminalCharset::kAscii;
  // Empty where the terminal has none.
  std::string enter_screen;
  std::string leave_screen;
  std::string hide_cursor;
  std::string show_cursor;
};

// The capabilities the view uses from a compiled terminfo entry (a file's
// bytes); nullopt when it is not one.
struct TermInfo {
  int colours = -1;
  std::optional<std::string> cursor_address, enter_screen, leave_screen, hide_cursor, show_cursor;
};
std::optional<TermInfo> ParseTermInfo(std::string_view file);

// The character set a codeset name stands for ("UTF-8", "ISO-8859-1", ...).
TerminalCharset CharsetOfCodeset(std::string_view codeset);

// The abilities of a terminal called term (null: TERM unset), given
// COLORTERM, NO_COLOR and the locale's codeset; terminfo is asked for
// term's entry (nullopt: none installed).
TerminalAbilities AbilitiesFor(const char* term, const std::optional<TermInfo>& terminfo,
                               const char* colorterm, const char* no_color,
                               std::string_view codeset);

// An xterm's with 256 colours in a UTF-8 locale.
TerminalAbilities XtermAbilities();

// The same for this process's environment (TERMINFO, TERMINFO_DIRS, the
// usual folders).
TerminalAbilities TerminalAbilitiesFromEnvironment();
