// The signals CARDMEAS plays, computed here in integer arithmetic (the
// program has no floating point) and written into card memory with the
// driver's word writes.
#include "measure/measure.h"

// 100 Hz to 18 kHz at 44,100 samples a second: 44,100 x periods / samples.
const uint8_t SweepPeriods[SweepTones] = {1, 1, 1, 1, 1, 2, 3, 4, 9, 5};
const uint16_t SweepSamples[SweepTones] = {441, 88, 44, 22, 11, 11, 11, 11, 22, 11};

namespace {

const CardAddress SweepBase = 0x01000;
const int32_t One = 1 << 14;        // 1.0 in the sine's fixed point
const int32_t QuarterTurn = 25736;  // pi / 2 in that fixed point

// sin(x) for x from -pi/2 to pi/2, both in 1 << 14 units: the series to
// its x^9 term, in Horner's form (error below 1e-4).
int32_t SineOfAngle(int32_t x) {
  const int32_t x2 = (x * x) >> 14;
  int32_t sum = One - x2 / 72;
  sum = One - ((x2 * sum) >> 14) / 42;
  sum = One - ((x2 * sum) >> 14) / 20;
  sum = One - ((x2 * sum) >> 14) / 6;
  return (x * sum) >> 14;
}

// peak x sin(2 pi x turn / of), turn and of whole numbers, turn < of.
int16_t Sine(uint32_t turn, uint32_t of, int16_t peak) {
  // The angle in quarter turns of 'of' units each, folded to -1..1 quarter.
  const int32_t quarters = static_cast<int32_t>(4 * turn);
  const int32_t whole = static_cast<int32_t>(of);
  int32_t folded = quarters;
  if (quarters >= 3 * whole) {
    folded = quarters - 4 * whole;
  } else if (quarters > whole) {
    folded = 2 * whole - quarters;
  }
  const int32_t x = folded * QuarterTurn / whole;
  return static_cast<int16_t>((SineOfAngle(x) * peak) >> 14);
}

uint16_t Word(int16_t value) { return static_cast<uint16_t>(value); }

// A looped table of 'count' samples and its guard.
void WriteSineTable(CardAddress at, uint16_t count, uint8_t periods, int16_t peak) {
  for (uint16_t i = 0; i <= count; ++i) {
    const uint32_t turn = (static_cast<uint32_t>(i % count) * periods) % count;
    GusPoke16(at + 2u * i, Word(Sine(turn, count, peak)));
  }
}

}  // namespace

CardAddress SweepAddress(uint8_t tone) {
  CardAddress at = SweepBase;
  for (uint8_t k = 0; k < tone; ++k) at += 2u * (SweepSamples[k] + 1u);
  return at;
}

void MakeSignals() {
  WriteSineTable(SineAddress, SinePeriod, 1, SinePeak);
  WriteSineTable(SumSineAddress, SinePeriod, 1, SumSinePeak);
  WriteSineTable(FullSineAddress, SinePeriod, 1, FullSinePeak);
  for (uint16_t i = 0; i <= SinePeriod; ++i) GusPoke16(LevelAddress + 2u * i, Word(SinePeak));
  GusPoke16(SlowAddress, Word(static_cast<int16_t>(-SinePeak)));
  GusPoke16(SlowAddress + 2, Word(SinePeak));
  GusPoke16(SlowAddress + 4, Word(static_cast<int16_t>(-SinePeak)));
  for (uint8_t k = 0; k < SweepTones; ++k) {
    WriteSineTable(SweepAddress(k), SweepSamples[k], SweepPeriods[k], SinePeak);
  }
}
