// The machine layer over the emulated PC: forwards every operation to the
// installed port bus and PC services.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/machine_layer/pc_services.h"
#include "machine/machine.h"

namespace {

// The program's calls for ports, BIOS, screen, timing and files go out through two global
// pointers, which must be set before the first call that needs them. Bus() and Pc() test their
// pointer on each use and abort with a message when it is null, so port code runs with a bus
// alone. The environment takes its own path: BuildEnvironmentBlock lays out the bytes,
// SetProgramEnvironment keeps them and ProcessEnvironment gives a view of them.
PortBus* g_bus = nullptr;
PcServices* g_pc = nullptr;
std::vector<uint8_t> g_environment;

[[noreturn]] void Missing(const char* what) {
  std::fprintf(stderr, "machine layer: no %s installed\n", what);
  std::abort();
}

PortBus& Bus() {
  if (g_bus == nullptr) Missing("port bus");
  return *g_bus;
}

PcServices& Pc() {
  if (g_pc == nullptr) Missing("emulated PC");
  return *g_pc;
}

}  // namespace

// The pointer is held, not owned: the bus must live until it is replaced or removed with nullptr.
void InstallPortBus(PortBus* bus) { g_bus = bus; }
void InstallPcServices(PcServices* pc) { g_pc = pc; }
void SetProgramEnvironment(std::vector<uint8_t> block) { g_environment = std::move(block); }

std::vector<uint8_t> BuildEnvironmentBlock(const char* const* entries,
                                           EnvironmentLeftOut* left_out) {
  std::vector<uint8_t> block;
  for (; entries != nullptr && *entries != nullptr; ++entries) {
    const size_t length = std::strlen(*entries);
    if (length == 0) continue;  // an empty entry would end the block early
    // The entry, its NUL and the block's final NUL must fit.
    if (block.size() + length + 2 > kDosEnvironmentBytes) {
      // With 32760 bytes in the block an entry of 6 characters still fits (32760 + 6 + 2 = 32768),
      // and one of 7 comes here. The count is tested before it goes up, so only the first entry
      // left out gives its name; without a '=' that is the whole entry.
      if (left_out != nullptr && left_out->count++ == 0) {
        left_out->first_name.assign(*entries, std::strcspn(*entries, "="));
      }
      // The loop goes on, since a shorter entry further down may still fit.
      continue;
    }
    block.insert(block.end(), *entries, *entries + length);
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

void OutByte(uint16_t port, uint8_t value) { Bus().Out8(port, value); }
void OutWord(uint16_t port, uint16_t value) { Bus().Out16(port, value); }
uint8_t InByte(uint16_t port) { return Bus().In8(port); }
uint16_t InWord(uint16_t port) { return Bus().In16(port); }

void BiosSetVideoMode(uint8_t mode) { Pc().SetVideoMode(mode, false); }
// The true flag marks a console call, for which EmulatedPc reports no VideoMode event.
void BiosSetTextMode(uint8_t mode) { Pc().SetVideoMode(mode, true); }
uint8_t BiosGetVideoMode() { return Pc().VideoMode(); }
uint8_t BiosScreenColumns() { return Pc().ScreenColumns(); }
uint8_t BiosScreenRows() { return Pc().ScreenRows(); }
void BiosSetCursor(uint8_t row, uint8_t column) { Pc().SetCursor(row, column); }
void BiosGetCursor(uint8_t* row, uint8_t* column) { Pc().GetCursor(row, column); }
uint16_t BiosReadCell() { return Pc().ReadCell(); }
void BiosWriteCell(uint8_t character, uint8_t attribute) { Pc().WriteCell(character, attribute); }
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
  Pc().ScrollUp(lines, attribute, top, left, bottom, right);
}

void VgaFrameBufferWrite(uint16_t offset, uint8_t colour) { Pc().FrameBufferWrite(offset, colour); }
void VgaFrameBufferFill(uint8_t colour) { Pc().FrameBufferFill(colour); }

uint32_t BiosTickCount() { return Pc().TickCount(); }
void DelayCalibrate() { Pc().DelayCalibrate(); }
void DelayMilliseconds(uint16_t ms) { Pc().Delay(ms); }

void BiosFlushKeyboard() { Pc().FlushKeyboard(); }
void HookCtrlBreak() { Pc().HookCtrlBreak(); }
bool CtrlBreakPending() { return Pc().CtrlBreakPending(); }
void ClearCtrlBreak() { Pc().ClearCtrlBreak(); }
void RestoreVectors() { Pc().RestoreVectors(); }

[[noreturn]] void DosExit(uint8_t code) {
  // The PC gets the code before the throw unwinds the program's stack.
  Pc().Exiting(code);
  throw ProgramExit{code};
}

bool DosWriteFile(const char* name, const uint8_t* data, uint16_t count) {
  return Pc().WriteFile(name, data, count);
}

uint8_t FarByte(FarBytes block, uint16_t offset) { return block.data[offset]; }

EnvironmentView ProcessEnvironment() {
  // Capped so that the cast can't wrap: 65536 bytes would become a size of 0. The view points into
  // g_environment, so replacing the environment invalidates it.
  const size_t size = g_environment.size() < 0xFFFF ? g_environment.size() : 0xFFFF;
  return EnvironmentView{FarBytes{g_environment.data()}, static_cast<uint16_t>(size)};
}

void MachineTrace(MachineEvent event, uint16_t value, const uint8_t* text, uint8_t length) {
  // Without a PC the event is dropped, not fatal, unlike the services above.
  if (g_pc != nullptr) g_pc->ProgramEvent(event, value, text, length);
}
