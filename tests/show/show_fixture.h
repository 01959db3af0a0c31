// Runs the whole program on an emulated PC in virtual time and reads back
// what a person would have seen: the text screen, the events, the card.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "emulator/pc/run_program.h"
#include "support/pc_event_print.h"
#include "support/program_state.h"

class ShowOnEmulatedPc : public ::testing::Test {
 protected:
  // The text of one screen line, trailing blanks removed, in code page 437.
  std::string Line(int row) const {
    std::string text;
    for (int c = 0; c < pc_->vga().columns(); ++c)
      text += static_cast<char>(pc_->vga().Cell(row, c) & 0xFF);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t AttributeAt(int row, int column) const {
    return static_cast<uint8_t>(pc_->vga().Cell(row, column) >> 8);
  }
  std::pair<int, int> Cursor() const {
    return {pc_->vga().cursor_row(), pc_->vga().cursor_column()};
  }

  // Builds the PC; tests may set hooks_ before Run.
  EmulatedPc& MakePc(const PcConfig& config = {}) {
    pc_ = std::make_unique<EmulatedPc>(config);
    return *pc_;
  }
  // Runs the program with hooks_ installed; without an on_event of the
  // test's, the events are kept in events_.
  uint8_t Run(const char* ultrasnd = nullptr) {
    if (!pc_) MakePc();
    ResetProgramState();
    const std::string entry = ultrasnd != nullptr ? std::string("ULTRASND=") + ultrasnd : "";
    const char* entries[] = {"PATH=C:\\", entry.empty() ? nullptr : entry.c_str(), nullptr};
    SetProgramEnvironment(BuildEnvironmentBlock(entries));
    PcHooks hooks = hooks_;
    if (!hooks.on_event)
      hooks.on_event = [this](const PcEvent& event) { events_.push_back(event); };
    const InstalledHooks installed(*pc_, std::move(hooks));
    return RunProgram(*pc_);
  }

  static std::vector<uint8_t> Speech() {
    std::ifstream in(KV_ASSETS_DIR "/speech.u8", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::unique_ptr<EmulatedPc> pc_;
  PcHooks hooks_;
  std::vector<PcEvent> events_;
};

// The show's lines as they stand in code page 437.
inline const std::string kNoCard = " Du l\x84r ju ska ha ett GUS om du ska k\x94ra de h\x84ra..";
inline const std::string kWelcome = " V\x84lkomna ska ni vara till Kvillerbo nummer 1!";
inline const std::string kIntro =
    " Idag ska vi tr\x84"
    "ffa en som \x84r ny i klassen.";
inline const std::string kGoodbye =
    " Det var allt f\x94r idag. Vi ses snart igen kanske. Hejr\x86!";
