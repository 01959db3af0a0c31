// The sequence's clock: BIOS ticks counted from a tick edge, waited for one
// millisecond at a time (which on the emulated PC moves its clock on).
#include "machine/machine.h"
#include "measure/measure.h"

namespace {

uint32_t TickZero = 0;

}  // namespace

void StartSequenceClock() {
  const uint32_t now = BiosTickCount();
  while (BiosTickCount() == now) DelayMilliseconds(1);
  TickZero = BiosTickCount();
}

uint16_t SequenceTick() { return static_cast<uint16_t>(BiosTickCount() - TickZero); }

void WaitForTick(uint16_t tick) {
  while (SequenceTick() < tick) DelayMilliseconds(1);
}
