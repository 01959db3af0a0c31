// The frequency divisor table against the card's frame rate it is made from.
#include <gtest/gtest.h>

#include "gus/gus.h"

namespace {

// One voice every 16 cycles of the card's 9.8784 MHz clock.
constexpr uint32_t kVoicesHz = 9'878'400 / 16;

TEST(DivisorTable, IsTheFrameRateOver1024FromNineVoicesUp) {
  for (uint32_t voices = 9; voices <= 32; ++voices) {
    const uint32_t frameHz = kVoicesHz / voices;
    EXPECT_EQ(GusDivisorTable[voices - 1], frameHz / 1024)
        << voices << " voices, " << frameHz << " Hz frames";
  }
}

TEST(DivisorTable, BelowNineVoicesIsTheSixteenVoiceEntryScaled) {
  const uint32_t scaled = 16 * GusDivisorTable[15];
  for (uint32_t voices = 1; voices <= 8; ++voices) {
    EXPECT_EQ(GusDivisorTable[voices - 1], (scaled + voices / 2) / voices) << voices << " voices";
  }
}

}  // namespace
