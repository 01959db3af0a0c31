// The card's output at real speed: how far the audio handed to the sinks
// lags behind the emulated clock (the card's share of live latency; the
// audio device's queue comes on top), and in what blocks it arrives, under the
// show's pattern of catch-ups (a burst of port accesses, then waits in
// 10 ms slices).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "emulator/clock.h"
#include "emulator/gf1/audio_sink.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/isa_bus.h"

namespace {

constexpr uint16_t kBase = 0x240;

// Counts what arrives.
class CountingSink : public AudioSink {
 public:
  void Write(const int16_t*, size_t frames) override {
    frames_ += frames;
    ++writes_;
  }
  uint64_t frames_ = 0;
  uint64_t writes_ = 0;
};

class ManualClock : public Clock {
 public:
  uint64_t NowNs() const override { return now_ns_; }
  void WaitUntil(uint64_t ns) override { now_ns_ = std::max(now_ns_, ns); }
  uint64_t now_ns_ = 0;
};

void Reg8(IsaBus& bus, uint8_t reg, uint8_t value) {
  bus.Out8(kBase + 0x103, reg);
  bus.Out8(kBase + 0x105, value);
}

// Arg: active voices (16 as in the show, 32 the slowest rate).
void BM_LiveLatency(benchmark::State& state) {
  constexpr uint64_t kAccessNs = 20;           // a port access at host speed
  constexpr int kAccesses = 200'000;           // the upload's burst, 4 ms
  constexpr uint64_t kSliceNs = 10'000'000;    // the wait's slices
  constexpr int kSlices = 200;                 // 2 s
  constexpr uint64_t kWarmUpNs = 100'000'000;  // the converter filling
  double worst_ms = 0;
  uint64_t frames = 0;
  uint64_t writes = 0;
  for (auto _ : state) {
    ManualClock clock;
    Gf1Card card(clock, kBase, 256);
    IsaBus bus;
    card.AttachTo(bus);
    CountingSink sink;
    card.AddSink(&sink);
    Reg8(bus, 0x0E, static_cast<uint8_t>(0xC0 | (state.range(0) - 1)));
    Reg8(bus, 0x4C, 0x01);  // out of reset, then the DAC on: it sticks only so
    Reg8(bus, 0x4C, 0x03);
    const auto lag_ms = [&] {
      return (static_cast<double>(clock.now_ns_) -
              static_cast<double>(sink.frames_) * 1e9 / 44100.0) /
             1e6;
    };
    for (int i = 0; i < kAccesses; ++i) {
      clock.now_ns_ += kAccessNs;
      bus.Out8(kBase + 0x103, 0x43);
    }
    for (int s = 0; s < kSlices; ++s) {
      // The oldest sound not yet handed over is worst just before a catch-up.
      clock.now_ns_ += kSliceNs;
      if (clock.now_ns_ > kWarmUpNs) worst_ms = std::max(worst_ms, lag_ms());
      card.CatchUp();
    }
    frames += sink.frames_;
    writes += sink.writes_;
  }
  state.counters["max_latency_ms"] = worst_ms;
  state.counters["frames_per_write"] = static_cast<double>(frames) / static_cast<double>(writes);
  state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LiveLatency)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
