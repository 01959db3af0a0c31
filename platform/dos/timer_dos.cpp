// The machine layer's time: the BIOS tick count and a busy wait whose
// passes per millisecond are counted against the BIOS tick at start-up.
#include "machine/machine.h"
#include "platform/dos/far_memory.h"

namespace {

const uint16_t BiosDataSegment = 0x0040;
const uint16_t TickCountOffset = 0x006C;
const uint32_t MillisecondsPerTick = 55;

// An emulator running "as fast as it can" (DOSBox's cycles=max) speeds up
// in steps for about two seconds after it starts, so the count goes on
// tick by tick until the fastest tick has not been beaten by more than 2%
// for SettledTicks ticks (DOSBox changes speed every 250 ms, so that spans
// two or three of its steps); on a real PC that is 0.7 s. MaxTicks (5 s)
// bounds it. The fastest count is kept: a wait may come out longer than
// asked when the emulator slows down later, never shorter.
const uint8_t SettledTicks = 12;
const uint8_t MaxTicks = 91;

uint32_t PassesPerMillisecond = 1;

// One pass: one tick read (a volatile far read) and one compare, the same
// in the calibration and in the wait.
uint32_t PassesInTick() {
  const uint32_t edge = BiosTickCount();
  uint32_t passes = 0;
  while (BiosTickCount() == edge) ++passes;
  return passes;
}

}  // namespace

uint32_t BiosTickCount() { return FarRead32(BiosDataSegment, TickCountOffset); }

void DelayCalibrate() {
  (void)PassesInTick();  // up to the next tick edge
  uint32_t fastest = 0;
  uint8_t unbeaten = 0;
  for (uint8_t n = 0; n < MaxTicks && unbeaten < SettledTicks; ++n) {
    const uint32_t passes = PassesInTick();
    if (passes > fastest + fastest / 50) {
      unbeaten = 0;
    } else {
      ++unbeaten;
    }
    if (passes > fastest) fastest = passes;
  }
  PassesPerMillisecond = fastest / MillisecondsPerTick;
  if (PassesPerMillisecond == 0) PassesPerMillisecond = 1;
}

void DelayMilliseconds(uint16_t ms) {
  const uint32_t never = 0xFFFFFFFFUL;
  for (; ms != 0; --ms) {
    uint32_t passes = 0;
    while (BiosTickCount() != never && ++passes < PassesPerMillisecond) {
    }
  }
}
