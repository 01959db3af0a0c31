// The machine layer's time: the BIOS tick count and the millisecond wait.
// A wait follows the tick count for its whole ticks and spins a counted
// loop only for the parts shorter than a tick; the loop's passes per tick
// are counted at start-up and counted again in every whole tick waited, so
// a CPU whose speed changes (an emulator running as fast as it can) still
// gets waits of the length asked.
#include "machine/machine.h"
#include "platform/dos/far_memory.h"

namespace {

const uint16_t BiosDataSegment = 0x0040;
const uint16_t TickCountOffset = 0x006C;

// Times inside the wait are counted in periods of the PC's 1,193,182 Hz
// timer clock; the BIOS tick comes every 65,536 of them (54.9 ms).
const uint32_t TimerHz = 1193182;
const uint32_t CountsPerTick = 0x10000;
const uint32_t Unlimited = 0xFFFFFFFFUL;

uint32_t PassesPerTick = 1;

// a * b / c with a 64-bit product; the quotient must fit in 32 bits.
uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t quotient;
  uint32_t remainder;
  asm("mull %3\n\tdivl %4" : "=&a"(quotient), "=&d"(remainder) : "0"(a), "rm"(b), "rm"(c) : "cc");
  return quotient;
}

// The one counted loop, used by the calibration and by every wait so that
// a pass costs the same in both: spins until the tick count changes or
// limit passes are done, and returns the passes made.
__attribute__((noinline)) uint32_t SpinPasses(uint32_t limit) {
  const uint32_t start = BiosTickCount();
  uint32_t passes = 0;
  while (passes < limit) {
    ++passes;
    if (BiosTickCount() != start) break;
  }
  return passes;
}

// Spins passes passes, across tick edges if it must.
void SpinExactly(uint32_t passes) {
  while (passes != 0) passes -= SpinPasses(passes);
}

// The passes that last counts timer periods at perTick passes a tick.
uint32_t PassesFor(uint32_t counts, uint32_t perTick) {
  return MulDiv(counts, perTick, CountsPerTick);
}

}  // namespace

uint32_t BiosTickCount() { return FarRead32(BiosDataSegment, TickCountOffset); }

// From one tick edge to the next: at most two ticks (110 ms).
void DelayCalibrate() {
  (void)SpinPasses(Unlimited);
  PassesPerTick = SpinPasses(Unlimited);
  if (PassesPerTick == 0) PassesPerTick = 1;
}

void DelayMilliseconds(uint16_t ms) {
#if defined(KVILLERBO_TRACE)
  ms = 0;  // the trace build records its waits and does not wait
#endif
  if (ms == 0) return;
  uint32_t perTick = PassesPerTick;
  const uint32_t counts = MulDiv(ms, TimerHz, 1000);
  if (counts < CountsPerTick) {  // within one tick: the counted loop alone
    SpinExactly(PassesFor(counts, perTick));
    return;
  }
  // Up to the next tick edge, counting the passes to learn how long that
  // took; a whole tick measured next (when one is due) times them at the
  // CPU's present speed.
  const uint32_t toEdge = SpinPasses(Unlimited);
  int32_t left = static_cast<int32_t>(counts);
  if (counts >= 2 * CountsPerTick) {
    perTick = SpinPasses(Unlimited);
    left -= static_cast<int32_t>(CountsPerTick);
  }
  const uint32_t spent = toEdge >= perTick ? CountsPerTick : MulDiv(toEdge, CountsPerTick, perTick);
  left -= static_cast<int32_t>(spent);
  while (left >= static_cast<int32_t>(CountsPerTick)) {
    perTick = SpinPasses(Unlimited);
    left -= static_cast<int32_t>(CountsPerTick);
  }
  if (left > 0) SpinExactly(PassesFor(static_cast<uint32_t>(left), perTick));
}
