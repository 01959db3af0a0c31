// What the machine layer over the emulated PC (emulated_machine.cpp)
// forwards to: the port bus, and the PC's services to the program (the
// BIOS, the screen, the clock and the rest). Tests may install a bus alone
// (the driver needs nothing else).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/port_bus.h"

// The program's events (machine/machine.h), declared here alone: the PC's
// headers are read by code with no machine layer on its include path.
enum class MachineEvent : uint8_t;

// Thrown by DosExit on the emulated PC to end the program's run; the front
// end (or a test) catches it and reads the exit code.
struct ProgramExit {
  uint8_t code;
};

class PcServices {
 public:
  virtual ~PcServices() = default;

  // BIOS video service. fromConsole tells the console's text-mode call from
  // the show's graphics-mode call; both are int 0x10 function 0x00.
  virtual void SetVideoMode(uint8_t mode, bool fromConsole) = 0;
  virtual uint8_t VideoMode() = 0;
  virtual uint8_t ScreenColumns() = 0;
  // Rows of the text screen, as the BIOS keeps them at 0040:0084 (+ 1).
  virtual uint8_t ScreenRows() = 0;
  virtual void SetCursor(uint8_t row, uint8_t column) = 0;
  virtual void GetCursor(uint8_t* row, uint8_t* column) = 0;
  virtual uint16_t ReadCell() = 0;
  virtual void WriteCell(uint8_t character, uint8_t attribute) = 0;
  virtual void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) = 0;

  // Mode 0x13 frame buffer.
  virtual void FrameBufferWrite(uint16_t offset, uint8_t colour) = 0;
  virtual void FrameBufferFill(uint8_t colour) = 0;

  // Timer tick and the millisecond wait (advances the emulated clock).
  virtual uint32_t TickCount() = 0;
  virtual void DelayCalibrate() = 0;
  virtual void Delay(uint16_t ms) = 0;

  // Keyboard and Ctrl-Break.
  virtual void FlushKeyboard() = 0;
  virtual void HookCtrlBreak() = 0;
  virtual bool CtrlBreakPending() = 0;
  virtual void ClearCtrlBreak() = 0;
  virtual void RestoreVectors() = 0;

  // A file the program writes; false: it cannot be written.
  virtual bool WriteFile(std::string_view name, const uint8_t* data, size_t count) {
    (void)name, (void)data, (void)count;
    return false;
  }

  // One of the program's events (MachineTrace); text is a line's code
  // page 437 bytes.
  virtual void ProgramEvent(MachineEvent event, uint16_t value, const uint8_t* text,
                            uint8_t length) = 0;
  // Called by DosExit just before it throws ProgramExit.
  virtual void Exiting(uint8_t code) = 0;
};

// Installs what the machine layer forwards to; nullptr removes it. A port
// access without a bus, or a PC service without a PC, aborts the test run.
void InstallPortBus(PortBus* bus);
void InstallPcServices(PcServices* pc);
// The environment block ProcessEnvironment() returns (kept as a copy).
void SetProgramEnvironment(std::vector<uint8_t> block);
// The most DOS gives a program's environment, the final empty entry included.
constexpr size_t kDosEnvironmentBytes = 32768;

// The entries a block had no room for.
struct EnvironmentLeftOut {
  size_t count = 0;
  std::string first_name;  // the first one's name (up to its '=')
};

// The host's process environment in the DOS layout: NAME=VALUE entries in
// the given order, each ended by a NUL, then an empty entry; at most
// kDosEnvironmentBytes in all, as DOS keeps it: an entry that no longer
// fits is left out (and counted in left_out, if given).
std::vector<uint8_t> BuildEnvironmentBlock(const char* const* entries,
                                           EnvironmentLeftOut* left_out = nullptr);
