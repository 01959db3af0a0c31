// The text screen's lines for the page.
#include "platform/web/text_mirror.h"

#include <emscripten.h>

#include "emulator/cp437.h"

namespace {

// lines: the 25 rows, each ended by a newline; graphics: no text shown.
EM_JS(void, KvScreenText, (const char* lines, int graphics), {
  Module.kvHost.screenText(graphics ? null : UTF8ToString(lines).split("\n").slice(0, 25));
});

}  // namespace

void TextMirror::Reset() {
  dirty_ = true;
  sent_ = false;
  last_.clear();
}

void TextMirror::Update(const VgaScreen& vga) {
  if (!dirty_) return;
  dirty_ = false;
  std::string text;
  if (vga.text_mode()) {
    for (int row = 0; row < VgaScreen::kRows; ++row) {
      std::string line;
      for (int column = 0; column < vga.columns(); ++column) {
        line += Cp437Glyph(static_cast<uint8_t>(vga.Cell(row, column) & 0xFF));
      }
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
  }
  // In graphics mode the text is empty: sent once as "no text".
  if (sent_ && text == last_) return;
  sent_ = true;
  last_ = text;
  KvScreenText(text.c_str(), vga.text_mode() ? 0 : 1);
}
