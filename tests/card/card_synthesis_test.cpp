// The voices' fast rendering against the plain one-frame-at-a-time path:
// for every mode of the address engine and the ramp, and on every synthesis
// path this CPU has, the mix agrees to within one LSB and the registers
// (positions, volumes, control bits, IRQs) agree exactly after every chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/gf1/gf1_dram.h"
#include "emulator/gf1/gf1_mix_tables.h"
#include "emulator/gf1/gf1_registers.h"
#include "emulator/gf1/gf1_voice.h"
#include "emulator/gf1/gf1_voice_run.h"

using namespace gf1;

namespace {

// Builds two voices from one description and renders them side by side, one through Render and one
// through RenderPerFrame, over the same noise memory. VoiceCase holds the description, and
// MakeVoice turns it into register writes. Both voices live through a whole list of chunks, so
// state left wrong by one chunk carries into the next. The fixture picks which synthesis path
// Render uses; that choice is state outside the voices, so it is set before the test body and put
// back afterwards.
struct VoiceCase {
  std::string name;
  // 1024 KB fills the 20-bit address space; 256 KB ends at 0x3FFFF.
  uint32_t memory_kb = 1024;
  uint32_t start = 0x1000;  // sample addresses
  uint32_t end = 0x1400;
  uint32_t current = 0x1000;
  uint16_t current_fraction = 0;
  // 1024 is one sample a frame, so 1188 / 1024 = 1.16.
  uint16_t frequency = 1188;  // about 1.16 samples a frame
  uint8_t control = kVcLoop;
  uint8_t ramp_control = kRcStopped;
  uint8_t ramp_rate = 0;
  uint8_t ramp_start = 0x10;
  uint8_t ramp_end = 0xF0;
  uint16_t volume = 0xE000;
  // Off the centre, 7, so the two channels get different gains.
  uint8_t pan = 3;
};

// Address bits 19..7 go to the high register; bits 6..0 go to the top of the next one, above the
// 9-bit fraction. 0xFFFFF is written as 0x1FFF and 0xFE00.
void WriteAddress(Gf1Voice& voice, uint8_t highReg, uint32_t address, uint16_t fraction = 0) {
  voice.Write(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  voice.Write(static_cast<uint8_t>(highReg + 1),
              static_cast<uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
}

Gf1Voice MakeVoice(const VoiceCase& c) {
  Gf1Voice voice;
  WriteAddress(voice, kStartHigh, c.start);
  WriteAddress(voice, kEndHigh, c.end);
  WriteAddress(voice, kCurrentHigh, c.current, c.current_fraction);
  voice.Write(kFrequencyControl, c.frequency);
  voice.Write(kCurrentVolume, c.volume);
  voice.Write(kRampRate, c.ramp_rate);
  voice.Write(kRampStart, c.ramp_start);
  voice.Write(kRampEnd, c.ramp_end);
  voice.Write(kPan, c.pan);
  // The control registers go last, once the addresses, ramp bounds and volume that their bits act
  // on are in place.
  voice.Write(kVolumeControl, c.ramp_control);
  voice.Write(kVoiceControl, c.control);
  return voice;
}

// Noise over the whole byte range, so 8-bit and 16-bit samples reach both
// extremes.
Gf1Dram NoiseMemory(uint32_t memoryKb) {
  Gf1Dram dram(memoryKb);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  uint32_t x = 12345;
  for (uint32_t a = 0; a < dram.size_bytes(); ++a) {
    x = x * 1103515245U + 12345U;
    // Takes bits 30..23, because the low bits of such a generator repeat quickly: bit 0 merely
    // alternates.
    dram.Write(a, static_cast<uint8_t>(x >> 23));
  }
  return dram;
}

// Fields a case leaves out keep VoiceCase's defaults. The chunks add up to 3364 frames, enough for
// the default loop of 0x400 samples to wrap three times. The one shot needs about 883 frames to
// reach End, so it stops inside the seventh chunk, which covers frames 865 to 1376.
const VoiceCase kCases[] = {
    {.name = "8-bit loop"},
    {.name = "16-bit loop", .control = kVcLoop | kVc16Bit},
    {.name = "8-bit bidirectional", .control = kVcLoop | kVcBidirectional},
    {.name = "16-bit bidirectional",
     .frequency = 3000,
     .control = kVcLoop | kVcBidirectional | kVc16Bit},
    {.name = "8-bit reverse loop", .current = 0x1300, .control = kVcLoop | kVcDecreasing},
    {.name = "16-bit reverse to a stop",
     .current = 0x1300,
     .control = kVc16Bit | kVcDecreasing | kVcIrqEnable},
    {.name = "8-bit one shot to a stop", .control = kVcIrqEnable},
    {.name = "8-bit fast pitch", .frequency = 0xFFFE},
    {.name = "16-bit fast pitch", .frequency = 0x7000, .control = kVcLoop | kVc16Bit},
    {.name = "8-bit slow pitch", .current_fraction = 0x1F0, .frequency = 3},
    {.name = "standing still past the end", .current = 0x1500, .frequency = 1},
    {.name = "roll-over up",
     .end = 0x1100,
     .control = kVcIrqEnable,
     .ramp_control = kRcStopped | kRcRollOver},
    {.name = "roll-over down past 0",
     .start = 0x0100,
     .end = 0x1000,
     .current = 0x0180,
     .frequency = 2000,
     .control = kVcDecreasing | kVcIrqEnable,
     .ramp_control = kRcStopped | kRcRollOver},
    {.name = "roll-over up past the top",
     .start = 0x10,
     .end = 0x20,
     .current = 0xFFF00,
     .frequency = 0x4000,
     .ramp_control = kRcStopped | kRcRollOver},
    {.name = "ramp up, looping",
     .ramp_control = kRcLoop | kRcIrqEnable,
     .ramp_rate = 0x3F,
     .volume = 0x2000},
    {.name = "ramp down, bidirectional",
     .control = kVcLoop | kVc16Bit,
     .ramp_control = kRcLoop | kRcBidirectional | kRcDecreasing,
     .ramp_rate = 0x45,
     .volume = 0xC000},
    {.name = "slow ramp to a stop",
     .ramp_control = kRcIrqEnable,
     .ramp_rate = 0xC1,
     .ramp_end = 0xE2},
    {.name = "ramp alone", .control = kVcStopped, .ramp_control = kRcLoop, .ramp_rate = 0x08},
    {.name = "16-bit across a bank's 128 K words",
     .start = 0x5FF00,
     .end = 0x60100,
     .current = 0x5FF00,
     .control = kVcLoop | kVc16Bit},
    {.name = "past the fitted memory",
     .memory_kb = 256,
     .start = 0x3FF00,
     .end = 0x40100,
     .current = 0x3FF00,
     .frequency = 2500},
    {.name = "at the top of the address space",
     .start = 0xFFF00,
     .end = 0xFFFFF,
     .current = 0xFFF00,
     .frequency = 4000,
     .control = kVcLoop | kVcBidirectional},
};

// Reads every register back.
std::vector<uint16_t> Registers(const Gf1Voice& voice) {
  std::vector<uint16_t> values;
  // Each value sits at its register's number, so the index of a mismatch names the register.
  for (uint8_t reg = 0; reg < kVoiceRegCount; ++reg) values.push_back(voice.Read(reg));
  return values;
}

class FastRendering : public ::testing::TestWithParam<SynthesisPath> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, so a path the CPU lacks is not selected and the test body does
    // not run.
    if (!SynthesisPathAvailable(GetParam())) GTEST_SKIP() << "this CPU lacks the path";
    // Must come before the selection below, or it would save the path under test.
    before_ = SelectedSynthesisPath();
    SelectSynthesisPath(GetParam());
  }
  void TearDown() override { SelectSynthesisPath(before_); }
  SynthesisPath before_ = SynthesisPath::kBaseline;
};

TEST_P(FastRendering, MatchesThePlainPathInEveryMode) {
  const Gf1MixTables& tables = Gf1MixTables::Get();
  // Chunks of many lengths, so runs start and end everywhere.
  const int kChunks[] = {512, 1, 37, 300, 8, 7, 512, 511, 64, 3, 256, 512, 512, 129};
  for (const VoiceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Gf1Dram dram = NoiseMemory(c.memory_kb);
    Gf1Voice fast = MakeVoice(c);
    Gf1Voice plain = MakeVoice(c);
    int frame = 0;
    for (int frames : kChunks) {
      // The buffers start non-zero and unlike each other: if one renderer added to them and the
      // other overwrote them, the results would differ by 100, far beyond the tolerance.
      std::vector<float> fast_left(static_cast<size_t>(frames), 100.0F);
      std::vector<float> fast_right(static_cast<size_t>(frames), -100.0F);
      std::vector<float> plain_left = fast_left;
      std::vector<float> plain_right = fast_right;
      fast.Render(dram, tables, fast_left.data(), fast_right.data(), frames);
      plain.RenderPerFrame(dram, tables, plain_left.data(), plain_right.data(), frames);
      for (size_t k = 0; k < static_cast<size_t>(frames); ++k) {
        // An ASSERT leaves the test body, so the first mismatch also ends the remaining cases.
        ASSERT_NEAR(fast_left[k], plain_left[k], 1.0F) << "frame " << frame + static_cast<int>(k);
        ASSERT_NEAR(fast_right[k], plain_right[k], 1.0F) << "frame " << frame + static_cast<int>(k);
      }
      // No tolerance here: a small error in position or volume would build up over later chunks.
      ASSERT_EQ(Registers(fast), Registers(plain)) << "after frame " << frame + frames;
      frame += frames;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastRendering,
                         ::testing::Values(SynthesisPath::kBaseline, SynthesisPath::kAvx2),
                         [](const ::testing::TestParamInfo<SynthesisPath>& path) {
                           // Another path would need its own name here, since gtest rejects
                           // duplicate parameter names.
                           return path.param == SynthesisPath::kBaseline ? std::string("Baseline")
                                                                         : std::string("Avx2");
                         });

}  // namespace
