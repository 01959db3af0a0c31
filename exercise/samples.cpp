// The samples GUSEXER plays, computed here and written into card memory
// with the driver's byte and word writes.
#include "exercise/exercise.h"
#include "gus/dram_access.h"

namespace {

const int16_t Peak = 112;

// The triangle at sample i of its period: 0 at 0, Peak at a quarter, 0 at
// half, -Peak at three quarters; steps of Peak / 16.
int16_t Triangle(uint16_t i) {
  const int16_t step = Peak / 16;
  const int16_t t = static_cast<int16_t>(i % CycleSamples);
  if (t < 16) return static_cast<int16_t>(step * t);
  if (t < 48) return static_cast<int16_t>(Peak - step * (t - 16));
  return static_cast<int16_t>(-Peak + step * (t - 48));
}

uint8_t AsByte(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

void MakeSamples() {
  for (uint16_t i = 0; i <= CycleSamples; ++i) GusPoke(Cycle8Address + i, AsByte(Triangle(i)));

  // From -Peak to +Peak in CycleSamples equal steps of 3.5.
  for (uint16_t i = 0; i <= CycleSamples; ++i) {
    GusPoke(Slope8Address + i, AsByte(static_cast<int16_t>((-2 * Peak + 7 * i) / 2)));
  }

  for (uint16_t i = 0; i < StretchSamples; ++i) {
    const int32_t loudness =
        Peak / 8 + static_cast<int32_t>(i) * (Peak - Peak / 8) / StretchSamples;
    GusPoke(Stretch8Address + i, AsByte(static_cast<int16_t>(Triangle(i) * loudness / Peak)));
  }
  GusPoke(Stretch8Address + StretchSamples, 0);

  for (CardAddress bank = 1; bank <= 3; ++bank) {
    const CardAddress at = bank * BankBytes + Cycle16BankOffset;
    for (uint16_t i = 0; i <= CycleSamples; ++i) {
      GusPoke16(at + 2u * i, static_cast<uint16_t>(Triangle(i) * 256));
    }
  }
}
