// A port write takes effect at the moment of emulated time it is made: the
// card first renders the frames due before it, with the registers as they
// were. Here through a 16-bit data write that is the first access after a
// wait (the card behind the clock).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "card_fixture.h"

using namespace gf1;

namespace {

using WriteTiming = CardTest;

TEST_F(WriteTiming, ASixteenBitWriteAfterAWaitComesAfterTheFramesDueBeforeIt) {
  for (uint32_t a = 0x1000; a < 0x1100; ++a) Poke(a, 0x40);  // +16384 everywhere
  Listen();
  UseVoices(14);
  Run();
  // A voice playing at volume 0, Current Volume selected; then half a
  // second with no access, and full volume by one word write.
  SetUpVoice({.voice = 0,
              .start = 0x1000,
              .end = 0x10F0,
              .current = 0x1000,
              .volume = 0,
              .control = kVcLoop});
  Select(kCurrentVolume);
  clock_.WaitUntil(clock_.NowNs() + 500'000'000);
  bus_.Out16(Port(0x104), 0xFFF0);
  RunForSeconds(0.5);
  card_->Flush();
  size_t onset = 0;
  while (onset < sink_.frames() && std::abs(sink_.left(onset)) < 8192) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), 22050, 20);
}

}  // namespace
