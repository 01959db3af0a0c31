// The front end's command line: the emulated machine (card, port, speed)
// and the outputs (live audio, WAV, PNG, text screen, trace).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "emulator/pc/emulated_pc.h"
#include "platform/host/frontend/run/display_mode.h"

// Which outputs hear the card's line-out stage (Gf1LineOut); the others
// get the digital mix.
enum class LineOut { kLive, kAll, kNone };

struct FrontendOptions {
  // No value: no card.
  std::optional<CardConfig> card = CardConfig{};
  // Virtual time: no waiting, no live audio.
  bool fast = false;
  bool live_audio = true;
  LineOut line_out = LineOut::kLive;
  // Empty: not wanted.
  std::string wav;
  std::string png;
  std::string screen;
  std::string trace;
  std::string png_4x3;
  DisplayMode display = DisplayMode::kAuto;
  WindowOptions window;
  bool help = false;
  bool version = false;
  // The real DOS program in DOSBox instead of the emulated PC.
  bool dosbox = false;
};

// A bad option or value; the message names it and fits on one line.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

FrontendOptions ParseOptions(int argc, const char* const* argv);
std::string HelpText();

// "0x220" or "220": one of the card's base ports 0x210..0x260.
std::optional<uint16_t> ParseCardPort(const std::string& text);
