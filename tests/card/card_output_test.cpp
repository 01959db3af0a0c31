// What reaches the sinks: the Reset register's gates, the output rate and
// timing against the clock, 16-bit voices' addressing, interpolation, and
// silence from memory that is not fitted.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "card_fixture.h"

using namespace gf1;

namespace {

// A voice looping over memory that holds +16384 (8-bit 0x40) everywhere.
class Output : public CardTest {
 protected:
  void FillConstant(uint32_t from, uint32_t to, uint8_t value) {
    for (uint32_t a = from; a < to; ++a) Poke(a, value);
  }
  void StartLoud(uint8_t control = kVcLoop, uint32_t start = 0x1000, uint32_t end = 0x10F0) {
    SetUpVoice({.voice = 0, .start = start, .end = end, .current = start, .control = control});
  }
  int16_t PeakLeft(size_t from, size_t to) const {
    int16_t peak = 0;
    for (size_t k = from; k < to && k < sink_.frames(); ++k) {
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(sink_.left(k))));
    }
    return peak;
  }
};

struct ResetCase {
  uint8_t reset;
  bool sound;
  bool moves;
};

class ResetGates : public Output, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetGates, SoundNeedsRunAndDac) {
  FillConstant(0x1000, 0x1100, 0x40);
  Listen();
  UseVoices(14);
  StartLoud();
  Run(GetParam().reset);
  RunForSeconds(0.1);
  EXPECT_EQ(PeakLeft(0, sink_.frames()) > 10000, GetParam().sound);
  if (!GetParam().sound) {
    EXPECT_EQ(PeakLeft(0, sink_.frames()), 0);
  }
  Voice(0);
  EXPECT_EQ(ReadRawPosition() != 0x1000U << 9, GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(Values, ResetGates,
                         ::testing::Values(ResetCase{0x00, false, false},  // held in reset
                                           ResetCase{0x02, false, false},  // DAC on, still in reset
                                           ResetCase{0x01, false, true},   // runs, DAC off
                                           ResetCase{0x03, true, true},
                                           ResetCase{0x07, true, true}));

TEST_F(Output, DeliversFortyFourPointOneKilohertzAtAnyVoiceCount) {
  Listen();
  for (int voices : {14, 16, 32}) {
    sink_.samples.clear();
    WriteByte(kActiveVoices, static_cast<uint8_t>(0xC0 | (voices - 1)));
    const uint64_t frames_before = card_->frames_rendered();
    RunForSeconds(2.0);
    card_->Flush();
    EXPECT_NEAR(static_cast<double>(sink_.frames()), 2 * 44100, 40) << voices;
    EXPECT_EQ(card_->frames_rendered() - frames_before,
              2U * (617400U / static_cast<unsigned>(voices)))
        << voices;
  }
}

TEST_F(Output, SoundStartsWhenThePortWriteHappens) {
  FillConstant(0x1000, 0x1100, 0x40);
  Listen();
  UseVoices(14);
  Run();
  RunForSeconds(0.5);
  StartLoud();  // at 0.5 s of emulated time
  RunForSeconds(0.5);
  card_->Flush();
  size_t onset = 0;
  while (onset < sink_.frames() && std::abs(sink_.left(onset)) < 8192) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), 22050, 20);
}

TEST_F(Output, ChangingTheVoiceCountKeepsTime) {
  FillConstant(0x1000, 0x1100, 0x40);
  Listen();
  UseVoices(14);
  StartLoud();
  Run();
  RunForSeconds(0.5);
  WriteByte(kActiveVoices, 0xC0 | 31);
  RunForSeconds(0.5);
  card_->Flush();
  EXPECT_NEAR(static_cast<double>(sink_.frames()), 44100, 60);
  // The voice kept playing across the change.
  EXPECT_GT(PeakLeft(30000, 40000), 16000);
}

TEST_F(Output, RunsOnTheRealClockToo) {
  RealClock clock;
  Gf1Card card(clock, kBase, 256);
  const auto begin = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  card.CatchUp();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GT(card.frames_rendered(), 0.03 * 44100 * 0.9);
  EXPECT_LE(static_cast<double>(card.frames_rendered()), (elapsed + 0.01) * 44100);
}

TEST_F(Output, SixteenBitVoicesCountWordsInTheirBank) {
  // Voice address 0x40100 (bank 1) reads the word at byte 0x40200.
  for (uint32_t a = 0x40100; a < 0x40140; ++a) {
    const uint32_t byte = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
    Poke(byte, 0x34);
    Poke(byte + 1, 0x12);  // 0x1234 = 4660
  }
  Listen();
  UseVoices(14);
  StartLoud(kVcLoop | kVc16Bit, 0x40100, 0x40130);
  Run();
  RunForSeconds(0.05);
  EXPECT_NEAR(sink_.left(1500), 0x1234, 3);
}

TEST_F(Output, MemoryThatIsNotFittedIsSilence) {
  InsertCard(256);
  Listen();
  UseVoices(14);
  // 0x50000 is past a 256 KiB card: the data port reads 0xFF there, the
  // voice must hear nothing (not -256 from 0xFF).
  StartLoud(kVcLoop, 0x50000, 0x50100);
  Run();
  RunForSeconds(0.05);
  EXPECT_EQ(PeakLeft(0, sink_.frames()), 0);
}

TEST_F(Output, InterpolatesBetweenSamples) {
  // A slow ramp, 64 steps of 1/16 sample a frame: interpolated, the
  // output rises smoothly; held samples would make 256-high steps.
  for (uint32_t i = 0; i < 128; ++i) Poke(0x1000 + i, static_cast<uint8_t>(i));
  Listen();
  UseVoices(14);  // 44,100 Hz: the converter passes samples almost straight
  SetUpVoice({.voice = 0,
              .start = 0x1000,
              .end = 0x107F,
              .current = 0x1000,
              .frequency = 64,
              .control = 0});
  Run();
  RunForSeconds(0.02);
  int worst = 0;
  for (size_t k = 200; k < 800; ++k) {
    const int step = sink_.left(k + 1) - sink_.left(k);
    worst = std::max(worst, std::abs(step - 16));
  }
  EXPECT_LE(worst, 3);
}

}  // namespace
