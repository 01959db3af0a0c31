// The chip's synthesis: looping, interpolating voices rendered through the
// card, reported as seconds of audio per second of CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/card/reference_loop.h"
#include "emulator/clock.h"
#include "emulator/gf1/audio_sink.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/gf1/gf1_mix_tables.h"
#include "emulator/gf1/gf1_voice_run.h"
#include "emulator/isa_bus.h"

namespace {

constexpr uint16_t kBase = 0x240;
constexpr double kSliceSeconds = 0.01;

class NullSink : public AudioSink {
 public:
  void Write(const int16_t* interleavedStereo, size_t frames) override {
    benchmark::DoNotOptimize(interleavedStereo);
    benchmark::DoNotOptimize(frames);
  }
};

void Out(IsaBus& bus, uint16_t offset, uint8_t value) {
  bus.Out8(static_cast<uint16_t>(kBase + offset), value);
}
void Reg8(IsaBus& bus, uint8_t reg, uint8_t value) {
  Out(bus, 0x103, reg);
  Out(bus, 0x105, value);
}
void Reg16(IsaBus& bus, uint8_t reg, uint16_t value) {
  Out(bus, 0x103, reg);
  bus.Out16(kBase + 0x104, value);
}

// The recording every voice loops over.
uint8_t RecordingByte(uint32_t address) {
  return static_cast<uint8_t>((address * 2654435761U) >> 24);
}
constexpr uint32_t kRecordingBytes = 0x10000;
constexpr uint32_t kLoopEnd = 0xFF80;
uint16_t Pitch(int voice) { return static_cast<uint16_t>(594 + 6 * voice); }
constexpr uint16_t kVolume = 0xE000;

// voices loop over a 64 KiB noise-ish recording, each at its own
// non-integer pitch; the active count is voices, at least 14.
void SetUp(IsaBus& bus, int voices) {
  for (uint32_t a = 0; a < kRecordingBytes; ++a) {
    Reg16(bus, 0x43, static_cast<uint16_t>(a));
    Reg8(bus, 0x44, 0);
    Out(bus, 0x107, RecordingByte(a));
  }
  Reg8(bus, 0x0E, static_cast<uint8_t>(0xC0 | (std::max(voices, 14) - 1)));
  for (int v = 0; v < voices; ++v) {
    Out(bus, 0x102, static_cast<uint8_t>(v));
    Reg16(bus, 0x02, 0);
    Reg16(bus, 0x03, 0);
    Reg16(bus, 0x04, 0x1FF);  // End 0xFF80
    Reg16(bus, 0x05, 0);
    Reg16(bus, 0x0A, 0);
    Reg16(bus, 0x0B, 0);
    Reg16(bus, 0x01, Pitch(v));
    Reg16(bus, 0x09, kVolume);
    Reg8(bus, 0x0C, static_cast<uint8_t>(v & 15));
    Reg8(bus, 0x0D, 0x03);
    Reg8(bus, 0x00, 0x08);  // loop
  }
  Reg8(bus, 0x4C, 0x01);  // out of reset, then the DAC on: it sticks only so
  Reg8(bus, 0x4C, 0x03);
}

// Args: running voices, and the synthesis path (0 baseline, 1 AVX2).
// withResampler: the whole output path to a sink.
void Render(benchmark::State& state, bool withResampler) {
  const auto path = static_cast<gf1::SynthesisPath>(state.range(1));
  if (!gf1::SynthesisPathAvailable(path)) {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  const gf1::SynthesisPath before = gf1::SelectedSynthesisPath();
  gf1::SelectSynthesisPath(path);
  VirtualClock clock;
  Gf1Card card(clock, kBase, 1024);
  IsaBus bus;
  card.AttachTo(bus);
  NullSink sink;
  if (withResampler) card.AddSink(&sink);
  SetUp(bus, static_cast<int>(state.range(0)));
  uint64_t now = 0;
  for (auto _ : state) {
    now += static_cast<uint64_t>(kSliceSeconds * 1e9);
    clock.WaitUntil(now);
    card.CatchUp();
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      kSliceSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frame_rate_hz"] = card.FrameRateHz();
  gf1::SelectSynthesisPath(before);
}

void BM_Synthesis(benchmark::State& state) { Render(state, false); }
BENCHMARK(BM_Synthesis)->ArgsProduct({{1, 16, 32}, {0, 1}});

void BM_SynthesisAndResampling(benchmark::State& state) { Render(state, true); }
BENCHMARK(BM_SynthesisAndResampling)->ArgsProduct({{1, 16, 32}, {0, 1}});

// The same 32 voices rendered by the standalone reference loop, in the
// card's 512-frame chunks at the 32-voice rate. Arg 0: the baseline build;
// arg 1: the AVX2 copy.
void BM_SynthesisReference(benchmark::State& state) {
  constexpr int kVoices = 32;
  constexpr int kChunk = 512;
  constexpr double kRateHz = 617400.0 / kVoices;
  std::vector<uint8_t> memory(kRecordingBytes + 1);
  for (uint32_t a = 0; a < kRecordingBytes; ++a) memory[a] = RecordingByte(a);
  const Gf1MixTables& tables = Gf1MixTables::Get();
  std::vector<ReferenceVoice> voices;
  for (int v = 0; v < kVoices; ++v) {
    const float scale = 256.0F / 512.0F;
    voices.push_back(ReferenceVoice{0, static_cast<uint32_t>(Pitch(v) >> 1), 0, kLoopEnd << 9,
                                    tables.volume[kVolume >> 4], scale * tables.pan_left[v & 15],
                                    scale * tables.pan_right[v & 15]});
  }
  std::vector<float> left(kChunk);
  std::vector<float> right(kChunk);
  const bool avx2 = state.range(0) == 1;
  for (auto _ : state) {
    std::fill(left.begin(), left.end(), 0.0F);
    std::fill(right.begin(), right.end(), 0.0F);
    if (avx2) {
      if (!ReferenceRenderAvx2(memory, voices, left.data(), right.data(), kChunk)) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
      }
    } else {
      ReferenceRender(memory, voices, left.data(), right.data(), kChunk);
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      kChunk / kRateHz * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisReference)->Arg(0)->Arg(1);

// The same 32 voices through the card's own run loops called directly, with
// no card, registers or bound checks around them: the ceiling for the
// model. Arg: the synthesis path (0 baseline, 1 AVX2).
void BM_SynthesisRunLoops(benchmark::State& state) {
  constexpr int kVoices = 32;
  constexpr int kChunk = 512;
  constexpr double kRateHz = 617400.0 / kVoices;
  const auto path = static_cast<gf1::SynthesisPath>(state.range(0));
  if (!gf1::SynthesisPathAvailable(path)) {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  const gf1::SynthesisPath before = gf1::SelectedSynthesisPath();
  gf1::SelectSynthesisPath(path);
  std::vector<uint8_t> memory(kRecordingBytes + gf1::kVoiceRunOverread);
  for (uint32_t a = 0; a < kRecordingBytes; ++a) memory[a] = RecordingByte(a);
  const Gf1MixTables& tables = Gf1MixTables::Get();
  std::vector<uint32_t> positions(kVoices, 0);
  std::vector<float> left(kChunk);
  std::vector<float> right(kChunk);
  constexpr uint32_t kEnd = kLoopEnd << 9;
  for (auto _ : state) {
    std::fill(left.begin(), left.end(), 0.0F);
    std::fill(right.begin(), right.end(), 0.0F);
    for (int v = 0; v < kVoices; ++v) {
      const uint32_t step = Pitch(v) >> 1;
      uint32_t& p = positions[static_cast<size_t>(v)];
      const float scale = 256.0F / 512.0F;
      int i = 0;
      while (i < kChunk) {
        // Frames up to and including the one whose step passes the end.
        const int to_wrap = static_cast<int>((kEnd - 1 - p) / step) + 1;
        const int run = std::min(kChunk - i, to_wrap);
        gf1::RenderVoiceRun(
            gf1::VoiceRun{memory.data(), p, static_cast<int32_t>(step), run, false,
                          tables.volume[kVolume >> 4], nullptr, scale * tables.pan_left[v & 15],
                          scale * tables.pan_right[v & 15], left.data() + i, right.data() + i});
        p += static_cast<uint32_t>(run) * step;
        if (p >= kEnd) p = (p - kEnd) % kEnd;
        i += run;
      }
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  gf1::SelectSynthesisPath(before);
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      kChunk / kRateHz * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisRunLoops)->Arg(0)->Arg(1);

}  // namespace
