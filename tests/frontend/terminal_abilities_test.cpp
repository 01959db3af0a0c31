// What the terminal view sends follows the terminal: TERM's terminfo entry
// (colours, the alternate screen, the cursor's hiding, whether it draws at
// all), COLORTERM, NO_COLOR and the locale's character set; and a frame for
// a terminal with fewer abilities holds nothing it lacks.
#include "platform/host/frontend/terminal/terminal_abilities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/frontend/terminal/screen_render.h"
#include "pty_child.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The first four fields are put into the environment and the last four are what must come back.
// Rows are filled by position, so the field order has to match the table.
struct AbilityCase {
  const char* term;  // null: unset
  const char* colorterm;
  // Null leaves the variable unset; an empty string sets it, and the table expects the colours to
  // stay then.
  const char* no_color;
  // The value for LC_ALL. It may not be null, as it is added to the failure label unchecked.
  const char* locale;
  bool can_draw;
  TerminalColours colours;
  bool alternate_screen;
  TerminalCharset charset;
};

// Sets the variable, or unsets it for null.
void SetOrUnset(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

TEST(TerminalAbilities, FollowTermColortermNoColorAndTheLocale) {
  using C = TerminalColours;
  using S = TerminalCharset;
  // COLORTERM lifts 256 colours to true colour only as "truecolor" or "24bit" ("yes" changes
  // nothing), and a non-empty NO_COLOR wins over it. Colours and the alternate screen are separate
  // abilities: linux has only the first, xterm-mono only the second.
  const AbilityCase cases[] = {
      {"xterm-256color", nullptr, nullptr, "C.UTF-8", true, C::k256, true, S::kUtf8},
      {"xterm-256color", "truecolor", nullptr, "C.UTF-8", true, C::kTrueColour, true, S::kUtf8},
      {"xterm-256color", "24bit", nullptr, "C.UTF-8", true, C::kTrueColour, true, S::kUtf8},
      {"xterm-256color", "yes", nullptr, "C.UTF-8", true, C::k256, true, S::kUtf8},
      {"xterm-256color", "truecolor", "1", "C.UTF-8", true, C::kNone, true, S::kUtf8},
      {"xterm-256color", nullptr, "", "C.UTF-8", true, C::k256, true, S::kUtf8},
      {"xterm", nullptr, nullptr, "C.UTF-8", true, C::k8, true, S::kUtf8},
      {"xterm-mono", nullptr, nullptr, "C.UTF-8", true, C::kNone, true, S::kUtf8},
      {"screen", nullptr, nullptr, "C.UTF-8", true, C::k8, true, S::kUtf8},
      {"linux", nullptr, nullptr, "C.UTF-8", true, C::k8, false, S::kUtf8},
      {"vt100", nullptr, nullptr, "C.UTF-8", true, C::kNone, false, S::kUtf8},
      {"dumb", nullptr, nullptr, "C.UTF-8", false, C::kNone, false, S::kUtf8},
      {"", nullptr, nullptr, "C.UTF-8", false, C::kNone, false, S::kUtf8},
      {nullptr, nullptr, nullptr, "C.UTF-8", false, C::kNone, false, S::kUtf8},
      {"no-such-terminal-anywhere", nullptr, nullptr, "C.UTF-8", false, C::kNone, false, S::kUtf8},
      {"xterm-256color", nullptr, nullptr, "sv_SE.ISO-8859-1", true, C::k256, true, S::kLatin1},
      {"xterm-256color", nullptr, nullptr, "sv_SE.iso88591", true, C::k256, true, S::kLatin1},
      {"xterm-256color", nullptr, nullptr, "C", true, C::k256, true, S::kAscii},
  };
  for (const AbilityCase& c : cases) {
    // All four variables are set or unset for each row, so nothing left by the row before can
    // decide this one.
    SetOrUnset("TERM", c.term);
    SetOrUnset("COLORTERM", c.colorterm);
    SetOrUnset("NO_COLOR", c.no_color);
    SetOrUnset("LC_ALL", c.locale);
    const TerminalAbilities a = TerminalAbilitiesFromEnvironment();
    const std::string name = std::string(c.term != nullptr ? c.term : "(unset)") +
                             " COLORTERM=" + (c.colorterm != nullptr ? c.colorterm : "") +
                             " NO_COLOR=" + (c.no_color != nullptr ? c.no_color : "") +
                             " LC_ALL=" + c.locale;
    EXPECT_EQ(a.can_draw, c.can_draw) << name;
    EXPECT_EQ(a.colours, c.colours) << name;
    EXPECT_EQ(!a.enter_screen.empty(), c.alternate_screen) << name;
    EXPECT_EQ(a.charset, c.charset) << name;
  }
  // The environment is shared by the whole process, so later tests would see the last row's
  // values. A failed EXPECT does not leave the loop, so this runs then too.
  for (const char* name : {"TERM", "COLORTERM", "NO_COLOR"}) unsetenv(name);
  setenv("LC_ALL", "C.UTF-8", 1);
}

TEST(TerminalAbilities, TheAlternateScreenIsTheEntrysOwn) {
  setenv("TERM", "xterm-mono", 1);
  const TerminalAbilities mono = TerminalAbilitiesFromEnvironment();
  // The literal is split after the escape byte because a hex escape takes every hex digit that
  // follows: "\x1b7" would be read as one number.
  EXPECT_EQ(mono.enter_screen,
            "\x1b"
            "7\x1b[?47h");
  setenv("TERM", "xterm-256color", 1);
  const TerminalAbilities xterm = TerminalAbilitiesFromEnvironment();
  EXPECT_THAT(xterm.enter_screen, HasSubstr("\x1b[?1049h"));
  EXPECT_THAT(xterm.leave_screen, HasSubstr("\x1b[?1049l"));
  EXPECT_EQ(xterm.hide_cursor, "\x1b[?25l");
  unsetenv("TERM");
}

TEST(EncodeGlyph, GivesLatin1BytesOrThePlainestAscii) {
  // Line and block characters become plain ASCII even for Latin-1, which has none of them. £ has a
  // Latin-1 byte but no ASCII likeness, so it turns into "?" there.
  const struct {
    const char* glyph;
    const char* latin1;
    const char* ascii;
  } cases[] = {{"a", "a", "a"},   {"å", "\xe5", "a"}, {"Ä", "\xc4", "A"}, {"ö", "\xf6", "o"},
               {"█", "#", "#"},   {"▀", "#", "#"},    {"─", "-", "-"},    {"═", "-", "-"},
               {"│", "|", "|"},   {"┌", "+", "+"},    {"╬", "+", "+"},    {"☺", "?", "?"},
               {"£", "\xa3", "?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeGlyph(c.glyph, TerminalCharset::kLatin1), c.latin1) << c.glyph;
    EXPECT_EQ(EncodeGlyph(c.glyph, TerminalCharset::kAscii), c.ascii) << c.glyph;
    EXPECT_EQ(EncodeGlyph(c.glyph, TerminalCharset::kUtf8), c.glyph);
  }
  EXPECT_EQ(EncodeText("Hejrå!", TerminalCharset::kLatin1), "Hejr\xe5!");
}

// The bytes of a frame outside its escape sequences.
std::string Glyphs(const std::string& frame) {
  std::string out;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != '\x1b') {
      out += frame[i];
      continue;
    }
    // Steps onto the byte after ESC. If that is not "[", as in ESC 7, the sequence is taken to be
    // these two bytes.
    ++i;
    if (i < frame.size() && frame[i] == '[') {
      while (i + 1 < frame.size() && !(frame[i + 1] >= '@' && frame[i + 1] <= '~')) ++i;
      // Lands on the final byte ('@' to '~'), which the for loop's own step then passes. In
      // "\x1b[0m#" i goes from 0 to 1, 2 and 3 (the "m"), and "#" is the next byte kept.
      ++i;
    }
  }
  return out;
}

bool AllBelow(const std::string& bytes, unsigned limit) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= limit) return false;
  }
  return true;
}

TEST(RenderFrames, HoldOnlyWhatTheTerminalHas) {
  VgaScreen text;
  text.SetCell(0, 0, 0x86, 0x4E);  // å, yellow on red
  text.SetCell(0, 1, 0xDB, 0x07);  // a full block
  VgaScreen picture;
  picture.SetMode(VgaScreen::kGraphicsMode);
  // The value is the offset's low byte, so offset 259 gets 3 and the picture holds many different
  // colours.
  for (int i = 0; i < VgaScreen::kFrameBufferSize; i += 7) {
    picture.FrameBufferWrite(static_cast<uint16_t>(i), static_cast<uint8_t>(i));
  }

  const std::string eight = RenderScreen(text, TerminalSize{25, 80}, true, TerminalColours::k8);
  // Attribute 0x4E is background 4 and foreground 14. VGA's red 4 is ANSI's 1, hence 41, and the
  // bright yellow is expected as 37.
  EXPECT_THAT(eight, HasSubstr("\x1b[0;37;41m\u00e5"));
  // ";5;" belongs to 256-colour sequences (38;5;n) and ";2;" to true-colour ones (38;2;r;g;b).
  EXPECT_THAT(eight, Not(HasSubstr(";5;")));
  EXPECT_THAT(eight, Not(HasSubstr(";2;")));

  for (const VgaScreen* screen : {&text, &picture}) {
    const std::string none =
        RenderScreen(*screen, TerminalSize{25, 80}, true, TerminalColours::kNone);
    // These match 30 to 38 and 40 to 48 after a first parameter, but a cursor move to column 3 or
    // 4 would match as well.
    EXPECT_THAT(none, Not(HasSubstr(";3"))) << "no colour";
    EXPECT_THAT(none, Not(HasSubstr(";4")));
    const std::string latin1 = RenderScreen(*screen, TerminalSize{25, 80}, true,
                                            TerminalColours::k256, TerminalCharset::kLatin1);
    // Only the text screen must hold a high byte; the picture may be drawn in ASCII alone.
    EXPECT_FALSE(AllBelow(latin1, 0x80) && screen == &text) << "å is Latin-1's 0xe5";
    // A block left in UTF-8 would be caught here: █ is e2 96 88, and its last two bytes are in the
    // C1 range.
    for (char c : Glyphs(latin1)) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control byte: " << static_cast<int>(byte);
    }
    EXPECT_TRUE(AllBelow(RenderScreen(*screen, TerminalSize{25, 80}, true, TerminalColours::kNone,
                                      TerminalCharset::kAscii),
                         0x80));
  }
}

// The terminal view as each terminal gets it, on a pty.
struct ViewCase {
  // Becomes part of the test's name, where gtest takes only letters, digits and underscores: hence
  // xterm_mono.
  const char* name;
  std::vector<std::string> env;
  const char* alternate_screen;  // how it is entered, or null: it has none
  const char* absent;            // a sequence or byte that must not be sent
};

class TerminalViewFor : public testing::TestWithParam<ViewCase> {};

TEST_P(TerminalViewFor, SendsNothingTheTerminalLacks) {
  // The case's variables in place of the show's own.
  std::vector<std::string> env = GetParam().env;
  for (const std::string& variable : ShowEnvironment()) {
    // The "=" is kept in the name, so that "TERM=" does not also match a longer name such as
    // "TERMINFO=".
    const std::string name = variable.substr(0, variable.find('=') + 1);
    if (std::none_of(env.begin(), env.end(),
                     [&](const std::string& v) { return v.rfind(name, 0) == 0; })) {
      env.push_back(variable);
    }
  }
  PtyChild pty({"--fast", "--display", "terminal"}, env);
  EXPECT_EQ(pty.Wait(), 0);
  // Only what came before the LEFT-TYPED marker is checked; without the marker, find gives npos
  // and the whole text is kept.
  const std::string screen = pty.screen().substr(0, pty.screen().find("LEFT-TYPED"));
  // Without this, a run that drew nothing would pass the checks for absent sequences.
  EXPECT_THAT(screen, HasSubstr("\x1b[2J")) << "drawn";
  if (GetParam().alternate_screen != nullptr) {
    EXPECT_THAT(screen, HasSubstr(GetParam().alternate_screen));
  } else {
    EXPECT_THAT(screen, Not(HasSubstr("\x1b[?1049h")));
    EXPECT_THAT(screen, Not(HasSubstr("\x1b[?47h")));
  }
  EXPECT_EQ(screen.find(GetParam().absent), std::string::npos);
}

// "[0;38" starts an extended foreground colour. "\xc3" is the first UTF-8 byte of å, ä and ö, so
// finding it for latin1 means text was sent unconverted; "\xe5" is å in Latin-1, which ascii may
// not get.
INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalViewFor,
    testing::Values(
        ViewCase{"vt100", {"TERM=vt100"}, nullptr, "[0;38"},
        ViewCase{"xterm_mono", {"TERM=xterm-mono"}, "\x1b[?47h", "[0;38"},
        ViewCase{"linux", {"TERM=linux"}, nullptr, ";5;"},
        ViewCase{"screen", {"TERM=screen"}, "\x1b[?1049h", ";5;"},
        ViewCase{"no_color", {"TERM=xterm-256color", "NO_COLOR=1"}, "\x1b[?1049h", "[0;38"},
        ViewCase{
            "latin1", {"TERM=xterm-256color", "LC_ALL=sv_SE.ISO-8859-1"}, "\x1b[?1049h", "\xc3"},
        ViewCase{"ascii", {"TERM=xterm-256color", "LC_ALL=C"}, "\x1b[?1049h", "\xe5"}),
    [](const testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

}  // namespace
