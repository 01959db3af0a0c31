// A port access as the show makes it: the machine layer's OutByte/OutWord
// into the emulated PC's bus and on to the card, against a plain indirect
// call of the same shape, timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t kBase = 0x220;
constexpr int kBytes = 4096;
constexpr int kAccessesPerByte = 5;

// The cheapest bus there is: it keeps the last value.
class LatchBus : public PortBus {
 public:
  void Out8(uint16_t port, uint8_t value) override { last_ = port ^ value; }
  void Out16(uint16_t port, uint16_t value) override { last_ = port ^ value; }
  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(last_ ^ port); }
  uint16_t In16(uint16_t port) override { return static_cast<uint16_t>(last_ ^ port); }
  unsigned last_ = 0;
};

// The upload's access pattern (five accesses a byte), through the machine layer.
void PokeThroughMachineLayer(int bytes) {
  for (int i = 0; i < bytes; ++i) {
    OutByte(kBase + 0x103, 0x43);
    OutWord(kBase + 0x104, static_cast<uint16_t>(i));
    OutByte(kBase + 0x103, 0x44);
    OutByte(kBase + 0x105, 0);
    OutByte(kBase + 0x107, static_cast<uint8_t>(i));
  }
}

// The same calls made straight on a bus pointer the compiler cannot see through.
void PokeThroughPointer(PortBus* bus, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    bus->Out8(kBase + 0x103, 0x43);
    bus->Out16(kBase + 0x104, static_cast<uint16_t>(i));
    bus->Out8(kBase + 0x103, 0x44);
    bus->Out8(kBase + 0x105, 0);
    bus->Out8(kBase + 0x107, static_cast<uint8_t>(i));
  }
}

double SecondsPerAccess(const std::chrono::steady_clock::duration& spent, int64_t rounds) {
  return std::chrono::duration<double>(spent).count() /
         (static_cast<double>(rounds) * kBytes * kAccessesPerByte);
}

// The show's bus (stop check, ISA decoding, the card catching up to a clock
// that stands still, as in a --fast upload) against a plain indirect call.
void BM_PortAccess(benchmark::State& state) {
  EmulatedPc pc;
  InstallPcServices(&pc);
  InstallPortBus(&pc.bus());
  OutByte(kBase + 0x103, 0x4C);
  OutByte(kBase + 0x105, 0x01);
  OutByte(kBase + 0x105, 0x03);  // running, as after the driver's reset
  LatchBus latch;
  PortBus* bus = &latch;
  benchmark::DoNotOptimize(bus);
  // Turn about, so both see the same load on the machine.
  std::chrono::steady_clock::duration spent{};
  std::chrono::steady_clock::duration plain{};
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    PokeThroughMachineLayer(kBytes);
    const auto middle = std::chrono::steady_clock::now();
    PokeThroughPointer(bus, kBytes);
    benchmark::ClobberMemory();
    plain += std::chrono::steady_clock::now() - middle;
    spent += middle - begin;
  }
  benchmark::DoNotOptimize(latch.last_);
  InstallPortBus(nullptr);
  InstallPcServices(nullptr);

  const int64_t rounds = state.iterations();
  const double access_s = SecondsPerAccess(spent, rounds);
  const double call_s = SecondsPerAccess(plain, rounds);
  state.SetItemsProcessed(rounds * kBytes * kAccessesPerByte);
  state.counters["ns_per_access"] = access_s * 1e9;
  state.counters["ns_per_indirect_call"] = call_s * 1e9;
  state.counters["x_indirect_call"] = access_s / call_s;
  if (pc.card()->DramByte(kBytes - 1) != static_cast<uint8_t>(kBytes - 1)) {
    state.SkipWithError("upload lost a byte");
  }
}
BENCHMARK(BM_PortAccess)->Unit(benchmark::kMicrosecond);

}  // namespace
