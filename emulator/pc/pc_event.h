// What the emulated PC reports while a program runs, to its hooks and to
// its trace: the program's own events (MachineTrace in machine/machine.h),
// the show's switch to a graphics mode, and the card's accesses it has
// nothing behind. They stay values up to the trace, which writes each as a
// "# ..." line of EventText's.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "emulator/gf1/gf1_unknown_access.h"

namespace pc_event {

// The console cleared the screen.
struct Clear {
  bool operator==(const Clear&) const = default;
};
// A line the program wrote, in UTF-8 (the screen's code page 437 glyphs).
struct Line {
  std::string text;
  bool operator==(const Line&) const = default;
};
// The console's wait of ms milliseconds begins.
struct Wait {
  uint16_t ms;
  bool operator==(const Wait&) const = default;
};
// The console set a text mode.
struct TextMode {
  uint8_t mode;
  bool operator==(const TextMode&) const = default;
};
// The program is about to exit with the code.
struct Exit {
  uint8_t code;
  bool operator==(const Exit&) const = default;
};
// The program's own BIOS mode set (the show's switch to graphics), made
// by the PC as the program calls it; the console's mode sets are TextMode.
struct VideoMode {
  uint8_t mode;
  bool operator==(const VideoMode&) const = default;
};

}  // namespace pc_event

using PcEvent = std::variant<pc_event::Clear, pc_event::Line, pc_event::Wait, pc_event::TextMode,
                             pc_event::Exit, pc_event::VideoMode, Gf1UnknownAccess>;

// The event's line in the trace, without its "# ": "clear", "line Hej",
// "wait 4000", "text-mode 3", "exit 0", "video-mode 0x13", "unknown
// register 0x7f written", "unmodelled register 0x42 read", "undecoded port
// 0x0240 written".
std::string EventText(const PcEvent& event);
