// Uploading a recording with the driver's own GusPoke, five port writes a
// byte through the machine layer and the ISA bus, against a plain memcpy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/clock.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/isa_bus.h"
#include "emulator/machine_layer/pc_services.h"
#include "gus/dram_access.h"
#include "gus/gus.h"

namespace {

constexpr size_t kBytes = 232216;
constexpr uint16_t kBase = 0x240;

// Time moves one microsecond per port access, about an ISA cycle, so the
// card renders as it would during a real upload.
class IsaPacedClock : public Clock {
 public:
  uint64_t NowNs() const override { return now_ns_ += 1000; }
  void WaitUntil(uint64_t ns) override {
    if (ns > now_ns_) now_ns_ = ns;
  }

 private:
  mutable uint64_t now_ns_ = 0;
};

void Upload(const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); ++i) GusPoke(static_cast<CardAddress>(i), data[i]);
}

double MemcpySeconds(const std::vector<uint8_t>& data, std::vector<uint8_t>& target) {
  constexpr int kRepeats = 200;
  const auto begin = std::chrono::steady_clock::now();
  for (int r = 0; r < kRepeats; ++r) {
    std::memcpy(target.data(), data.data(), data.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / kRepeats;
}

// Arg 0: the clock stands still; arg 1: it moves 1 us per access.
void BM_GusPokeUpload(benchmark::State& state) {
  std::vector<uint8_t> data(kBytes);
  for (size_t i = 0; i < kBytes; ++i) data[i] = static_cast<uint8_t>(i * 37);
  VirtualClock still;
  IsaPacedClock paced;
  const Clock& clock = state.range(0) == 0 ? static_cast<const Clock&>(still) : paced;
  Gf1Card card(clock, kBase, 1024);
  IsaBus bus;
  card.AttachTo(bus);
  bus.Out8(kBase + 0x103, 0x4C);
  bus.Out8(kBase + 0x105, 0x01);
  bus.Out8(kBase + 0x105, 0x03);  // running, as after the driver's reset
  InstallPortBus(&bus);
  GusBase = kBase;

  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) Upload(data);
  const double upload_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() /
      static_cast<double>(state.iterations());
  std::vector<uint8_t> target(kBytes);
  const double memcpy_s = MemcpySeconds(data, target);

  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 5);
  state.counters["port_accesses_per_s"] =
      benchmark::Counter(static_cast<double>(kBytes * 5) / upload_s);
  state.counters["memcpy_us"] = benchmark::Counter(memcpy_s * 1e6);
  state.counters["x_memcpy"] = benchmark::Counter(upload_s / memcpy_s);
  InstallPortBus(nullptr);
  if (card.DramByte(kBytes - 1) != data[kBytes - 1]) state.SkipWithError("upload lost a byte");
}
BENCHMARK(BM_GusPokeUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> data(kBytes, 0x5A);
  std::vector<uint8_t> target(kBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), data.data(), data.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
