// The machine layer's millisecond wait on DOS. A wait follows the BIOS tick
// count for its whole ticks and spins a counted loop only for the parts
// shorter than a tick; the loop's passes per tick are counted at start-up
// and counted again in every whole tick waited, so a CPU whose speed
// changes (an emulator running as fast as it can) still gets waits of the
// length asked.
//
// Every wait for a tick edge is bounded by the timer's counter 0, which
// runs even when the tick does not (its interrupt masked, or no PC BIOS
// keeping it): after four ticks' worth of the counter without an edge the
// tick is given up, the passes per tick are taken from the counter, and
// from then on every wait is the counted loop alone.
#include "machine/machine.h"
#include "platform/dos/timer_counter.h"

namespace {

// Times inside the wait are counted in periods of the PC's 1,193,182 Hz
// timer clock; the BIOS tick comes every 65,536 of them (54.9 ms).
const uint32_t TimerHz = 1193182;
const uint32_t CountsPerTick = 0x10000;

// Counter 0 in mode 3 falls by two a period: its units, per tick.
const uint32_t UnitsPerTick = 2 * CountsPerTick;
// No tick edge within this much of the counter (0.22 s): the tick is stuck.
const uint32_t EdgeTimeoutUnits = 4 * UnitsPerTick;
// The loop runs in chunks between two counter reads; a chunk is doubled
// while it lasts less than ChunkShortUnits (6.9 ms) and halved once it
// lasts ChunkLongUnits (13.7 ms): the counter covers its whole range in
// 65,536 units (27.5 ms), so a longer chunk could hide a turn of it.
const uint32_t FirstChunk = 64;
const uint32_t LargestChunk = 1UL << 24;
const uint16_t ChunkShortUnits = 16384;
const uint16_t ChunkLongUnits = 32768;
// This many reads in a row alike: there is no counter running either.
const uint8_t StillReadings = 8;
// Passes per tick when neither the tick nor the counter moves: a guess,
// about what a 386 makes.
const uint32_t NoTimerPassesPerTick = 1UL << 16;

uint32_t PassesPerTick = 1;
// The tick was given up: every wait is the counted loop alone.
bool TickStuck = false;

// a * b / c with a 64-bit product; the quotient must fit in 32 bits.
uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t quotient;
  uint32_t remainder;
  asm("mull %3\n\tdivl %4" : "=&a"(quotient), "=&d"(remainder) : "0"(a), "rm"(b), "rm"(c) : "cc");
  return quotient;
}

// The one counted loop, used by the calibration and by every wait so that
// a pass costs the same in both: spins until the tick count differs from
// start or limit passes are done, and returns the passes made.
__attribute__((noinline)) uint32_t SpinPasses(uint32_t start, uint32_t limit) {
  uint32_t passes = 0;
  while (passes < limit) {
    ++passes;
    if (BiosTickCount() != start) break;
  }
  return passes;
}

// Spins passes passes, across tick edges if it must.
void SpinExactly(uint32_t passes) {
  while (passes != 0) passes -= SpinPasses(BiosTickCount(), passes);
}

// The passes that last counts timer periods at perTick passes a tick.
uint32_t PassesFor(uint32_t counts, uint32_t perTick) {
  return MulDiv(counts, perTick, CountsPerTick);
}

struct EdgeSpin {
  uint32_t passes;  // made from the start to the edge, or to the time-out
  uint32_t units;   // of the counter, read between chunks
  bool edge;        // false: timed out
};

// Spins to the next tick edge, in chunks of the counted loop with the
// counter read between two of them; gives up after EdgeTimeoutUnits of it,
// or after StillReadings reads in a row that show it standing.
EdgeSpin SpinToEdge() {
  const uint32_t start = BiosTickCount();
  EdgeSpin spin = {0, 0, false};
  uint32_t chunk = FirstChunk;
  uint8_t still = 0;
  uint16_t before = TimerCounter();
  for (;;) {
    const uint32_t passes = SpinPasses(start, chunk);
    spin.passes += passes;
    if (passes < chunk || BiosTickCount() != start) {
      spin.edge = true;
      return spin;
    }
    const uint16_t now = TimerCounter();
    const uint16_t moved = static_cast<uint16_t>(before - now);
    before = now;
    spin.units += moved;
    still = moved == 0 ? static_cast<uint8_t>(still + 1) : 0;
    if (spin.units >= EdgeTimeoutUnits || still >= StillReadings) return spin;
    if (moved < ChunkShortUnits) {
      if (chunk < LargestChunk) chunk *= 2;
    } else if (moved >= ChunkLongUnits && chunk > FirstChunk) {
      chunk /= 2;
    }
  }
}

// Gives the tick up after a spin that timed out: the passes per tick from
// the counter, as if in mode 3 (in mode 2 it falls half as fast, and the
// waits come out twice as long, never shorter).
void GiveUpTick(const EdgeSpin& spin) {
  TickStuck = true;
  PassesPerTick = spin.units >= EdgeTimeoutUnits ? MulDiv(spin.passes, UnitsPerTick, spin.units)
                                                 : NoTimerPassesPerTick;
  if (PassesPerTick == 0) PassesPerTick = 1;
}

// counts timer periods of the counted loop alone, a tick at a time.
void SpinCounts(int32_t counts) {
  while (counts >= static_cast<int32_t>(CountsPerTick)) {
    SpinExactly(PassesPerTick);
    counts -= static_cast<int32_t>(CountsPerTick);
  }
  if (counts > 0) SpinExactly(PassesFor(static_cast<uint32_t>(counts), PassesPerTick));
}

// The timer periods that toEdge passes took at perTick passes a tick.
uint32_t Spent(uint32_t toEdge, uint32_t perTick) {
  return toEdge >= perTick ? CountsPerTick : MulDiv(toEdge, CountsPerTick, perTick);
}

// The rest of a wait whose edge spin timed out: left less the time-out
// itself and less the toEdge passes made before it, timed at the rate the
// counter has just measured.
void SpinRestWithoutTick(int32_t left, uint32_t toEdge, const EdgeSpin& spin) {
  GiveUpTick(spin);
  left -= static_cast<int32_t>(spin.units / 2);
  if (toEdge != 0) left -= static_cast<int32_t>(Spent(toEdge, PassesPerTick));
  SpinCounts(left);
}

}  // namespace

// From one tick edge to the next: at most two ticks (110 ms), or the
// time-out (0.22 s; longer on a CPU slow enough that the first chunk of
// the loop lasts more than 13.7 ms) when the tick stands still.
void DelayCalibrate() {
  EdgeSpin spin = SpinToEdge();
  if (spin.edge) spin = SpinToEdge();
  if (!spin.edge) {
    GiveUpTick(spin);
    return;
  }
  TickStuck = false;
  PassesPerTick = spin.passes;
  if (PassesPerTick == 0) PassesPerTick = 1;
}

void DelayMilliseconds(uint16_t ms) {
#if defined(KVILLERBO_TRACE)
  ms = 0;  // the trace build records its waits and does not wait
#endif
  if (ms == 0) return;
  const uint32_t counts = MulDiv(ms, TimerHz, 1000);
  if (TickStuck || counts < CountsPerTick) {  // the counted loop alone
    SpinCounts(static_cast<int32_t>(counts));
    return;
  }
  // Up to the next tick edge, counting the passes to learn how long that
  // took; a whole tick measured next (when one is due) times them at the
  // CPU's present speed.
  int32_t left = static_cast<int32_t>(counts);
  EdgeSpin spin = SpinToEdge();
  if (!spin.edge) return SpinRestWithoutTick(left, 0, spin);
  const uint32_t toEdge = spin.passes;
  uint32_t perTick = PassesPerTick;
  if (counts >= 2 * CountsPerTick) {
    spin = SpinToEdge();
    if (!spin.edge) return SpinRestWithoutTick(left, toEdge, spin);
    perTick = spin.passes;
    left -= static_cast<int32_t>(CountsPerTick);
  }
  left -= static_cast<int32_t>(Spent(toEdge, perTick));
  while (left >= static_cast<int32_t>(CountsPerTick)) {
    spin = SpinToEdge();
    if (!spin.edge) return SpinRestWithoutTick(left, 0, spin);
    perTick = spin.passes;
    left -= static_cast<int32_t>(CountsPerTick);
  }
  if (left > 0) SpinExactly(PassesFor(static_cast<uint32_t>(left), perTick));
}
