// The voices' address engine through the ports: pitch steps, bounds, loops,
// bounces, roll-over, the IRQs it raises, and a recording played once at a
// known pitch, checked by correlating the card's output with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "card_fixture.h"

using namespace gf1;

namespace {

// Sets up voices through the card's registers, lets emulated time run to a chosen frame and reads
// back where each voice ended and what it reported. The table cases check one voice's position and
// control byte after a number of frames, the IRQ tests follow a bound being reached through to the
// status port and the IRQ source register, and the last test judges the sound itself. Register
// access goes to the currently selected voice, so the tests select one again before reading it.
// Frames here are the chip's own, and their rate depends on the voice count: 16 voices give about
// 38,587 a second.
struct EngineCase {
  const char* what;
  uint8_t control;
  uint8_t rampControl;
  uint16_t frequency;
  uint32_t start, end, current;
  uint64_t frames;
  uint32_t position;  // raw: address << 9 | fraction
  uint8_t controlAfter;
};

// Packs a position as the raw register holds it, with 9 bits of fraction below the address:
// At(0x10A) is 0x21400. The fraction must stay below 512, or the OR would disturb the address.
constexpr uint32_t At(uint32_t address, uint32_t fraction = 0) { return address << 9 | fraction; }

class AddressEngine : public CardTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(AddressEngine, MovesAsItsRegistersSay) {
  const EngineCase& c = GetParam();
  UseVoices(16);
  SetUpVoice({.voice = 3,
              .start = c.start,
              .end = c.end,
              .current = c.current,
              .frequency = c.frequency,
              .rampControl = c.rampControl,
              .control = c.control});
  Run();
  RunToFrame(c.frames);
  // The position and control reads below act on the selected voice, so voice 3 is chosen again
  // first.
  Voice(3);
  EXPECT_EQ(ReadRawPosition(), c.position) << std::hex << "address " << (ReadRawPosition() >> 9)
                                           << " fraction " << (ReadRawPosition() & 0x1FF);
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), c.controlAfter);
}

// The raw position moves by half the frequency each frame, so 1024 steps 512, one whole sample,
// and 3072 steps three. In the loop from 0x100 to 0x10A, four such steps reach 0x10C, 2 past End:
// a plain loop lands on 0x102, a bidirectional one reflects to 0x108 and turns. Three steps later
// that one would be at 0xFF, 1 below Start, and reflects to 0x101. The loop length is End minus
// Start, 10 here, so 1003 single steps end at 0x103.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressEngine,
    ::testing::Values(
        EngineCase{"one sample a frame", 0, kRcStopped, 1024, 0x100, 0x110, 0x100, 10, At(0x10A),
                   0x00},
        EngineCase{"fraction steps of fc / 2", 0, kRcStopped, 594, 0x100, 0x2000, 0x100, 100,
                   At(0x100) + 100 * 297, 0x00},
        EngineCase{"once: holds at End, stopped", 0, kRcStopped, 1024, 0x100, 0x110, 0x100, 40,
                   At(0x110), kVcStopped},
        EngineCase{"IRQ pending at End when enabled", kVcIrqEnable, kRcStopped, 1024, 0x100, 0x110,
                   0x100, 40, At(0x110), kVcIrqEnable | kVcStopped | kVcIrqPending},
        EngineCase{"loop carries the overshoot to Start", kVcLoop, kRcStopped, 3072, 0x100, 0x10A,
                   0x100, 4, At(0x102), kVcLoop},
        EngineCase{"loop keeps going", kVcLoop, kRcStopped, 1024, 0x100, 0x10A, 0x100, 1003,
                   At(0x103), kVcLoop},
        EngineCase{"bidirectional turns at End", kVcLoop | kVcBidirectional, kRcStopped, 3072,
                   0x100, 0x10A, 0x100, 4, At(0x108), kVcLoop | kVcBidirectional | kVcDecreasing},
        EngineCase{"and turns back at Start", kVcLoop | kVcBidirectional, kRcStopped, 3072, 0x100,
                   0x10A, 0x100, 7, At(0x101), kVcLoop | kVcBidirectional},
        EngineCase{"backward once holds at Start", kVcDecreasing, kRcStopped, 1024, 0x100, 0x110,
                   0x110, 40, At(0x100), kVcDecreasing | kVcStopped},
        EngineCase{"backward loop jumps to End", kVcDecreasing | kVcLoop, kRcStopped, 3072, 0x100,
                   0x10A, 0x105, 2, At(0x109), kVcDecreasing | kVcLoop},
        EngineCase{"roll-over: IRQ and plays on past End", kVcIrqEnable, kRcStopped | kRcRollOver,
                   1024, 0x100, 0x108, 0x100, 12, At(0x10C), kVcIrqEnable | kVcIrqPending},
        EngineCase{"a stop request stops it where it is", kVcStop, kRcStopped, 1024, 0x100, 0x110,
                   0x104, 10, At(0x104), kVcStop | kVcStopped},
        EngineCase{"addresses wrap at 20 bits", kVcLoop, kRcStopped, 1024, 0xFFFF0, 0xFFFFF,
                   0xFFFF8, 5, At(0xFFFFD), kVcLoop}),
    [](const ::testing::TestParamInfo<EngineCase>& param) {
      std::string name = param.param.what;
      // GoogleTest accepts only letters, digits and underscores in a case name, and names must
      // stay distinct after the replacement.
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

using VoiceIrq = CardTest;

TEST_F(VoiceIrq, ALoopReportsThroughIrqSourceAndStatus) {
  UseVoices(16);
  SetUpVoice({.voice = 9,
              .start = 0x100,
              .end = 0x140,
              .current = 0x100,
              .control = kVcLoop | kVcIrqEnable});
  Run(kResetRun | kResetDacEnable);
  RunToFrame(10);
  // Ten frames in, the voice has not reached End, so nothing is pending yet.
  EXPECT_EQ(bus_.In8(Port(0x006)), 0x00);
  RunToFrame(70);
  EXPECT_EQ(bus_.In8(Port(0x006)), kStatusWaveIrq);
  EXPECT_FALSE(card_->IrqLineAsserted());  // Reset bit 2 clear: the line stays quiet
  // No new event is needed: the wave IRQ raised earlier is still pending, and enabling IRQs lets
  // it through to the line.
  Run(kResetRun | kResetDacEnable | kResetIrqEnable);
  EXPECT_TRUE(card_->IrqLineAsserted());
  // Wave IRQ on voice 9: bit 7 clear, ramp bit 6 set, bit 5 always set.
  EXPECT_EQ(ReadByte(kIrqSource), 0x40 | 0x20 | 9);
  EXPECT_EQ(ReadByte(kIrqSource), 0xE0);  // the read acknowledged it
  EXPECT_EQ(bus_.In8(Port(0x006)), 0x00);
  Voice(9);
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), kVcLoop | kVcIrqEnable);  // still looping
}

TEST_F(VoiceIrq, ReportsTheLowestVoiceFirstAndBothKinds) {
  UseVoices(16);
  // Voice 6: a wave IRQ and a ramp IRQ; voice 2: a wave IRQ only.
  for (uint8_t v : {uint8_t{6}, uint8_t{2}}) {
    SetUpVoice(
        {.voice = v, .start = 0x100, .end = 0x104, .current = 0x100, .control = kVcIrqEnable});
  }
  // The loop ended on voice 2, so voice 6 must be selected again before its ramp registers are
  // written.
  Voice(6);
  // At 63 index steps a frame the ramp covers the 256 steps from 0x100 to 0x200 in five frames,
  // well before frame 100.
  WriteByte(kRampRate, 63);
  WriteByte(kRampStart, 0x10);
  WriteByte(kRampEnd, 0x20);
  WriteWord(kCurrentVolume, 0x1000);
  WriteByte(kVolumeControl, kRcIrqEnable);
  Run();
  RunToFrame(100);
  EXPECT_EQ(bus_.In8(Port(0x006)), kStatusWaveIrq | kStatusRampIrq);
  EXPECT_EQ(ReadByte(kIrqSource), 0x40 | 0x20 | 2);
  // Bits 7 and 6 are both clear because voice 6 has both kinds pending. This single read
  // acknowledges the two together, as the 0xE0 after it shows.
  EXPECT_EQ(ReadByte(kIrqSource), 0x20 | 6);
  EXPECT_EQ(ReadByte(kIrqSource), 0xE0);
}

TEST_F(VoiceIrq, EnteringResetDropsPendingIrqs) {
  UseVoices(14);
  SetUpVoice({.voice = 0, .start = 0x100, .end = 0x104, .current = 0x100, .control = kVcIrqEnable});
  Run();
  RunToFrame(20);
  EXPECT_EQ(bus_.In8(Port(0x006)), kStatusWaveIrq);
  // Clearing the run bit puts the card in reset, which empties both the status port and the IRQ
  // source without a read to acknowledge anything.
  Run(0);
  EXPECT_EQ(bus_.In8(Port(0x006)), 0x00);
  EXPECT_EQ(ReadByte(kIrqSource), 0xE0);
}

// A recording played once: 8-bit, one second of band-limited noise (it
// only matches itself at the right speed and offset).
class PlayOnce : public CardTest {
 protected:
  static std::vector<int8_t> Recording(size_t length) {
    // A fixed seed keeps the recording, and so the correlation limits, the same from run to run.
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> noise(length + 8);
    for (double& x : noise) x = uniform(random);
    std::vector<int8_t> out(length);
    for (size_t i = 0; i < length; ++i) {
      double sum = 0;
      for (size_t k = 0; k < 4; ++k) sum += noise[i + k];  // gentle low-pass
      out[i] = static_cast<int8_t>(std::lround(std::clamp(sum / 4 * 200, -127.0, 127.0)));
    }
    return out;
  }

  // Correlation of the left channel with the recording read at rate
  // samples per second, linearly interpolated, at the best lag within a few
  // output frames.
  double Correlation(const std::vector<int8_t>& source, double rate, size_t from, size_t to) const {
    double best = -1;
    for (int lag = -8; lag <= 8; ++lag) {
      double sxy = 0, sxx = 0, syy = 0;
      for (size_t k = from; k < to; ++k) {
        // The lag is added as a signed number, and from must be at least 8 so that the position
        // never goes negative before the conversion to an index.
        const double position = static_cast<double>(static_cast<int>(k) + lag) * rate / 44100.0;
        const auto i = static_cast<size_t>(position);
        if (i + 1 >= source.size()) break;
        const double f = position - static_cast<double>(i);
        const double y = source[i] + (source[i + 1] - source[i]) * f;
        const double x = sink_.left(k);
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
      }
      // Dividing by both signals' energy removes the volume from the result, so only the shape
      // counts: 1 is a perfect match.
      best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
  }
};

TEST_F(PlayOnce, PlaysAtFcOver1024TimesTheFrameRateAndStopsAtEnd) {
  const uint32_t kStart = 0x2000;
  const std::vector<int8_t> source = Recording(22384);
  for (size_t i = 0; i < source.size(); ++i) {
    Poke(kStart + static_cast<uint32_t>(i), static_cast<uint8_t>(source[i]));
  }
  // End is the address of the last sample itself, not the one after it.
  const auto kEnd = static_cast<uint32_t>(kStart + source.size() - 1);
  Listen();
  UseVoices(16);
  SetUpVoice({.voice = 0, .start = kStart, .end = kEnd, .current = kStart, .frequency = 594});
  Run();
  // The recording lasts about one second, which leaves some 0.2 seconds of output in which silence
  // can be checked.
  RunForSeconds(1.2);
  card_->Flush();

  const double rate = 594.0 / 1024.0 * 38587.0;  // 22,383.5 samples a second
  ASSERT_NEAR(static_cast<double>(sink_.frames()), 1.2 * 44100, 64);
  EXPECT_GT(Correlation(source, rate, 200, 43000), 0.98);
  // Half a percent off in speed, and the match is gone.
  EXPECT_LT(Correlation(source, rate * 1.005, 200, 43000), 0.5);
  EXPECT_LT(Correlation(source, rate * 0.995, 200, 43000), 0.5);

  // It stopped itself at End, where the recording ends, and went quiet.
  Voice(0);
  EXPECT_EQ(ReadByte(kVoiceControl | kReadOffset), kVcStopped);
  EXPECT_EQ(ReadRawPosition(), kEnd << 9);
  // The last sample is due about 44,099 output frames in: 22,383 samples at 22,383.5 a second,
  // times 44,100.
  const double end_frame = static_cast<double>(source.size() - 1) / rate * 44100.0;
  size_t last_sound = 0;
  for (size_t k = 0; k < sink_.frames(); ++k) {
    if (std::abs(sink_.left(k)) > 64) last_sound = k;
  }
  EXPECT_NEAR(static_cast<double>(last_sound), end_frame, 40);
  // The 100 frames of margin let the rate converter's tail die away, after which the output must
  // be exactly zero.
  for (size_t k = static_cast<size_t>(end_frame) + 100; k < sink_.frames(); ++k) {
    ASSERT_EQ(sink_.left(k), 0) << k;
    ASSERT_EQ(sink_.right(k), 0) << k;
  }
}

}  // namespace
