// The console's line writer on its own, over the emulated PC's machine
// layer: wrapping at the right edge and scrolling at the bottom line.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "machine/machine.h"

namespace {

// Each test drives the real console code against a fresh emulated PC. SetUp hooks the PC and its
// port bus into the machine layer before it starts the console, since the console code reaches the
// screen through them. The tests then write counted strings and read the result back from the
// emulated VGA's cells and cursor. TearDown takes the hooks out while pc_ still exists, so no
// pointer to it outlives the test.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPcServices(&pc_);
    InstallPortBus(&pc_.bus());
    ConsoleStartUp();
  }
  void TearDown() override {
    InstallPcServices(nullptr);
    InstallPortBus(nullptr);
  }
  // The text of one screen line, trailing blanks removed.
  std::string Line(int row) const {
    std::string text;
    for (int c = 0; c < pc_.vga().columns(); ++c)
      text += static_cast<char>(pc_.vga().Cell(row, c) & 0xFF);
    // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // "".
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::pair<int, int> Cursor() const { return {pc_.vga().cursor_row(), pc_.vga().cursor_column()}; }
  static CountedString Text(const std::string& s) {
    CountedString text{};
    // The length is one byte, so a text may have at most 255 characters; the longest here has 82.
    text.length = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) text.text[i] = static_cast<uint8_t>(s[i]);
    return text;
  }

  EmulatedPc pc_{PcConfig{}};
};

TEST_F(Console, ALongLineWrapsOntoTheNextLine) {
  ConsoleClear();
  // 80 characters fill row 0, "bc" goes to row 1, and the line end leaves the cursor at the start
  // of row 2.
  ConsoleWriteLine(Text(std::string(80, 'a') + "bc"));
  EXPECT_EQ(Line(0), std::string(80, 'a'));
  EXPECT_EQ(Line(1), "bc");
  EXPECT_EQ(Cursor(), std::make_pair(2, 0));
}

TEST_F(Console, TheBottomLineScrollsTheWindowUp) {
  ConsoleClear();
  for (int i = 0; i < 25; ++i) ConsoleWriteLine(Text("line " + std::to_string(i)));
  EXPECT_EQ(Line(0), "line 1");
  EXPECT_EQ(Line(23), "line 24");
  EXPECT_EQ(Line(24), "");
  EXPECT_EQ(Cursor(), std::make_pair(24, 0));
}

TEST_F(Console, OnATallerScreenTheBottomLineIsItsLast) {
  pc_.vga().LoadTextFont(8);  // 50 rows, and the console started again on them
  ConsoleStartUp();
  ConsoleClear();
  for (int i = 0; i < 50; ++i) ConsoleWriteLine(Text("line " + std::to_string(i)));
  EXPECT_EQ(Line(0), "line 1");
  EXPECT_EQ(Line(48), "line 49");
  EXPECT_EQ(Line(49), "");
  EXPECT_EQ(Cursor(), std::make_pair(49, 0));
}

TEST_F(Console, AFullWidthLineOnTheBottomScrollsOnceForTheWrapAndOnceForTheLineEnd) {
  ConsoleClear();
  BiosSetCursor(24, 0);
  // The wrap after the 80th character moves the text from row 24 to 23, and the line end moves it
  // on to 22.
  ConsoleWriteLine(Text(std::string(80, 'z')));
  EXPECT_EQ(Line(22), std::string(80, 'z'));
  EXPECT_EQ(Line(23), "");
  EXPECT_EQ(Line(24), "");
  EXPECT_EQ(Cursor(), std::make_pair(24, 0));
}

}  // namespace
