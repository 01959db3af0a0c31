// The emulated PC the host runs the program on: the ISA bus, the clock
// (virtual or real time), the VGA, the BIOS services (PcServices), the
// keyboard and, if configured, a Gravis UltraSound. Everything is open to
// tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/clock.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/keyboard.h"
#include "emulator/pc/pc_event.h"
#include "emulator/pc/stoppable_bus.h"
#include "emulator/pc/vga_screen.h"

class TraceLog;

struct CardConfig {
  // 0x210, 0x220, ... 0x260.
  uint16_t base_port = 0x220;
  // 256, 512, 768 or 1024.
  uint32_t memory_kb = 1024;
};

struct PcConfig {
  // Real time: the clock follows the wall clock and waits sleep.
  bool real_time = false;
  // A clock of the caller's (not owned; it must outlive the PC), such as the
  // web page's audio clock; real_time and stops are then unused.
  Clock* clock = nullptr;
  // At real speed: the process's stops, to leave out of the clock, or null.
  const StopAccount* stops = nullptr;
  // No value: no sound card.
  std::optional<CardConfig> card = CardConfig{};
  // The screen the program starts on: the mode, its rows in a text mode (25;
  // 28 or 50 as the BIOS's 8x14 or 8x8 font makes them), every text cell
  // filled with the character and attribute, the cursor.
  uint8_t video_mode = 3;
  uint8_t text_rows = VgaScreen::kRows;
  uint8_t fill_character = ' ';
  uint8_t fill_attribute = VgaScreen::kBlankAttribute;
  uint8_t cursor_row = 0;
  uint8_t cursor_column = 0;
  // The BIOS tick count stands still from the start, as on a PC whose timer
  // interrupt is masked.
  bool tick_held = false;
};

// What the host does at the PC's moments while a program runs; any may be
// empty. Installed on a PC only through InstalledHooks.
struct PcHooks {
  // At the start of every Delay, with its length.
  std::function<void(uint16_t ms)> on_delay;
  // After every slice of a Delay, once the card has caught up.
  std::function<void()> on_wait_slice;
  // With every event: the program's, the PC's own and the card's.
  std::function<void(const PcEvent& event)> on_event;
  // After every change to what the screen shows.
  std::function<void()> on_screen_change;
};

// The graphics screen as it was just before a mode set left mode 0x13.
struct GraphicsFrame {
  VgaScreen::FrameBuffer pixels;
  DacTable palette;
};

class EmulatedPc : public PcServices {
 public:
  // Waits are cut into slices of at most this, the card catching up after each.
  static constexpr uint64_t kDelaySliceNs = 10'000'000;

  // Throws std::invalid_argument for a card port or memory size the card
  // does not have, or text rows no BIOS font gives.
  explicit EmulatedPc(const PcConfig& config = {});
  ~EmulatedPc() override;
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  IsaBus& bus() { return bus_; }
  Clock& clock() { return *clock_; }
  Gf1Card* card() { return card_.get(); }
  VgaScreen& vga() { return vga_; }
  const VgaScreen& vga() const { return vga_; }
  Keyboard& keyboard() { return keyboard_; }

  // Holds the BIOS tick count at its present value (true) or lets it follow
  // the clock again (false).
  void HoldTick(bool held);
  // What latching and reading the timer's counter 0 gives now: the BIOS
  // runs it in mode 3, falling by 2 a period of the 1,193,182 Hz clock from
  // 65,536 (read as 0), twice a tick. It runs whether the tick is held or not.
  uint16_t TimerCounter0() const;

  // The log for port accesses and events alike, the card's reports of what it
  // has nothing behind among them (not owned; nullptr: none).
  void SetTrace(TraceLog* trace);
  // An event to the trace, as its line, and to the on_event hook.
  void ReportEvent(const PcEvent& event);

  // Ctrl-Break on the keyboard: pending only while int 0x1B is taken over.
  // Safe from another thread or a signal handler.
  void PressCtrlBreak() { keyboard_.PressCtrlBreak(); }
  // Ends the run at the next port access or wait slice with this exit code.
  // Safe from another thread or a signal handler.
  void RequestStop(uint8_t code) { stop_.Request(code); }
  bool stop_requested() const { return stop_.requested(); }

  bool vectors_restored() const { return vectors_restored_; }
  std::optional<uint8_t> exit_code() const { return exit_code_; }
  const std::optional<GraphicsFrame>& last_graphics_frame() const { return last_graphics_frame_; }
  // The files the program wrote, by the name it gave, as last written.
  const std::map<std::string, std::vector<uint8_t>>& written_files() const {
    return written_files_;
  }
  // Changes to what the screen shows (cells, pixels, colours, mode).
  uint64_t screen_changes() const { return screen_changes_; }

  // --- PcServices.
  void SetVideoMode(uint8_t mode, bool fromConsole) override;
  uint8_t VideoMode() override { return vga_.mode_byte(); }
  uint8_t ScreenColumns() override { return vga_.columns(); }
  uint8_t ScreenRows() override { return vga_.rows(); }
  void SetCursor(uint8_t row, uint8_t column) override { vga_.SetCursor(row, column); }
  void GetCursor(uint8_t* row, uint8_t* column) override;
  uint16_t ReadCell() override;
  void WriteCell(uint8_t character, uint8_t attribute) override;
  void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right) override;
  void FrameBufferWrite(uint16_t offset, uint8_t colour) override;
  void FrameBufferFill(uint8_t colour) override;
  uint32_t TickCount() override;
  // No loop to measure: a wait is the emulated clock's.
  void DelayCalibrate() override {}
  void Delay(uint16_t ms) override;
  void FlushKeyboard() override { keyboard_.Flush(); }
  void HookCtrlBreak() override;
  bool CtrlBreakPending() override { return keyboard_.BreakPending(); }
  void ClearCtrlBreak() override { keyboard_.ClearBreak(); }
  void RestoreVectors() override;
  bool WriteFile(std::string_view name, const uint8_t* data, size_t count) override;
  void ProgramEvent(MachineEvent event, uint16_t value, const uint8_t* text,
                    uint8_t length) override;
  void Exiting(uint8_t code) override { exit_code_ = code; }

 private:
  friend class InstalledHooks;

  void ScreenChanged();

  std::unique_ptr<Clock> own_clock_;
  Clock* clock_ = nullptr;
  StopRequest stop_;
  StoppableBus bus_{stop_};
  VgaScreen vga_;
  Keyboard keyboard_;
  std::unique_ptr<Gf1Card> card_;
  TraceLog* trace_ = nullptr;
  PcHooks hooks_;
  bool hooks_installed_ = false;

  std::optional<uint32_t> held_tick_;
  bool vectors_restored_ = false;
  std::optional<uint8_t> exit_code_;
  std::optional<GraphicsFrame> last_graphics_frame_;
  uint64_t screen_changes_ = 0;
  std::map<std::string, std::vector<uint8_t>> written_files_;
};

// A PC's hooks for as long as this lives: one set at a time, and every hook
// of it cleared on the way out of the scope (by return or exception), so
// none is called once what it captures may be gone. Declare it after the PC
// and after what the hooks capture.
class InstalledHooks {
 public:
  // Throws std::logic_error when the PC has hooks installed already.
  InstalledHooks(EmulatedPc& pc, PcHooks hooks);
  ~InstalledHooks();
  InstalledHooks(const InstalledHooks&) = delete;
  InstalledHooks& operator=(const InstalledHooks&) = delete;

 private:
  EmulatedPc& pc_;
};
