// The trace's text of the emulated PC's events.
#include "emulator/pc/pc_event.h"

#include <cstdio>

namespace {

// Each kind's line, without its "# ".
struct LineText {
  std::string operator()(const pc_event::Clear&) const { return "clear"; }
  std::string operator()(const pc_event::Line& e) const { return "line " + e.text; }
  // The event's text is formatted here, not stored in it; std::to_string promotes the small
  // unsigned types to int, so a mode of 3 prints as the digit 3 and not as a character.
  std::string operator()(const pc_event::Wait& e) const { return "wait " + std::to_string(e.ms); }
  std::string operator()(const pc_event::TextMode& e) const {
    return "text-mode " + std::to_string(e.mode);
  }
  std::string operator()(const pc_event::Exit& e) const { return "exit " + std::to_string(e.code); }
  std::string operator()(const pc_event::VideoMode& e) const {
    char text[24];
    // The braces widen the byte to the unsigned int that %x expects; the longest result takes 15
    // characters and the terminator, within the 24.
    std::snprintf(text, sizeof text, "video-mode 0x%02x", unsigned{e.mode});
    return text;
  }
  std::string operator()(const Gf1UnknownAccess& e) const {
    const char* const access = e.written ? "written" : "read";
    // Zeroed so that a kind matching no case below gives an empty string instead of uninitialised
    // bytes.
    char text[48] = {};
    switch (e.kind) {
      case Gf1UnknownAccess::Kind::kUnknownRegister:
        std::snprintf(text, sizeof text, "unknown register 0x%02x %s", unsigned{e.number}, access);
        break;
      case Gf1UnknownAccess::Kind::kUnmodelledRegister:
        std::snprintf(text, sizeof text, "unmodelled register 0x%02x %s", unsigned{e.number},
                      access);
        break;
      case Gf1UnknownAccess::Kind::kUndecodedPort:
        std::snprintf(text, sizeof text, "undecoded port 0x%04x %s", unsigned{e.number}, access);
        break;
    }
    return text;
  }
};

}  // namespace

// std::visit picks the overload for the alternative held, so an alternative added to PcEvent needs
// its own overload in LineText to compile.
std::string EventText(const PcEvent& event) { return std::visit(LineText{}, event); }
