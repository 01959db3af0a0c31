// The output stage alone: libsoxr from the chip's rate to 44,100 Hz, in the
// card's 512-frame chunks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "emulator/gf1/gf1_resampler.h"

namespace {

constexpr size_t kChunk = 512;

// Arg: the chip's frame rate (14, 16 and 32 voices).
void BM_Resampler(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  Gf1Resampler resampler(rate);
  std::vector<float> input(kChunk * 2);
  for (size_t i = 0; i < kChunk; ++i) {
    input[2 * i] = static_cast<float>(0.5 * std::sin(static_cast<double>(i) * 0.05));
    input[2 * i + 1] = static_cast<float>(0.5 * std::cos(static_cast<double>(i) * 0.07));
  }
  std::vector<int16_t> output;
  for (auto _ : state) {
    resampler.Process(input.data(), kChunk, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      static_cast<double>(kChunk) / rate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resampler)->Arg(44100)->Arg(38587)->Arg(19293);

}  // namespace
