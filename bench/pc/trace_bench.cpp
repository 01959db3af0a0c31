// The --trace log: one line per port access, gathered in the log's own
// buffer and written to a stream with the front end's 256 KiB buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "emulator/trace_log.h"

namespace {

void BM_TraceLines(benchmark::State& state) {
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  std::vector<char> buffer(256 * 1024);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  constexpr int kLines = 4096;
  {
    TraceLog trace(out);
    for (auto _ : state) {
      for (int i = 0; i < kLines; i += 4) {
        trace.Out8(0x323, 0x43);
        trace.Out16(0x324, static_cast<uint16_t>(i));
        trace.Out8(0x327, static_cast<uint8_t>(i));
        trace.In8(0x326, static_cast<uint8_t>(i >> 3));
      }
    }
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["ns_per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kLines),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TraceLines)->Unit(benchmark::kMicrosecond);

}  // namespace
