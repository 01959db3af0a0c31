// The script's clock: BIOS ticks counted from a tick edge. Waiting polls
// the tick count one millisecond at a time, which on the emulated PC is
// also what moves its clock on. (A run across midnight, when the BIOS
// count starts again at 0, would cut one wait short.)
#include "exercise/exercise.h"
#include "machine/machine.h"

namespace {

uint32_t TickZero = 0;

}  // namespace

void StartScriptClock() {
  const uint32_t now = BiosTickCount();
  while (BiosTickCount() == now) DelayMilliseconds(1);
  TickZero = BiosTickCount();
}

uint16_t ScriptTick() { return static_cast<uint16_t>(BiosTickCount() - TickZero); }

void WaitForTick(uint16_t tick) {
  while (ScriptTick() < tick) DelayMilliseconds(1);
}
