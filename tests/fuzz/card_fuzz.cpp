// The card model driven by a program the fuzzer writes: byte and word
// accesses to every port of its two ranges, registers written as two bytes
// with time passing between them, changes of the voice count and resets
// while voices sound, and the emulated clock moving on by up to 2 ms at a
// time. Whatever the order and the values, the card stays inside its own
// memory (the sanitizers watch), every call ends, and the output keeps time:
// after the last flush, 44,100 frames a second of the clock, give or take
// what the changes of the frame rate may drop.
// Input: a sequence of operations, each an opcode and its bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "emulator/clock.h"
#include "emulator/gf1/audio_sink.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/isa_bus.h"

namespace {

constexpr uint16_t kBase = 0x240;
constexpr uint64_t kMostStepNs = 2'000'000;
// The registers worth aiming at: the voice count and the reset (the rate),
// the addresses, frequency and volume (16-bit), the controls (8-bit).
constexpr uint8_t kRegisters[] = {0x0E, 0x4C, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                  0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x43, 0x44, 0x41, 0x8E, 0x8F, 0x80};

[[noreturn]] void Fail(const char* what, double seen, double wanted) {
  std::fprintf(stderr, "card: %s: %.1f, wanted %.1f\n", what, seen, wanted);
  std::abort();
}

class CountingSink : public AudioSink {
 public:
  void Write(const int16_t*, size_t count) override { frames += count; }
  uint64_t frames = 0;
};

uint16_t AnyPort(FuzzedDataProvider& input) {
  const auto offset = input.ConsumeIntegralInRange<uint16_t>(0, 0x1F);
  return static_cast<uint16_t>(kBase + (offset < 0x10 ? offset : 0x100 + (offset - 0x10)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  VirtualClock clock;
  IsaBus bus;
  Gf1Card card(clock, kBase, 256U * input.ConsumeIntegralInRange<uint32_t>(1, 4));
  card.AttachTo(bus);
  CountingSink sink;
  card.AddSink(&sink);
  const auto data_port = [](int high) { return static_cast<uint16_t>(kBase + 0x104 + high); };
  uint64_t rate_writes = 0;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: bus.Out8(AnyPort(input), input.ConsumeIntegral<uint8_t>()); break;
      case 1: bus.Out16(AnyPort(input), input.ConsumeIntegral<uint16_t>()); break;
      case 2: (void)bus.In8(AnyPort(input)); break;
      case 3: (void)bus.In16(AnyPort(input)); break;
      case 4: {  // a register written as two bytes, time passing between them
        const uint8_t reg =
            kRegisters[input.ConsumeIntegralInRange<size_t>(0, sizeof kRegisters - 1)];
        bus.Out8(kBase + 0x103, reg);
        bus.Out8(data_port(0), input.ConsumeIntegral<uint8_t>());
        clock.WaitUntil(clock.NowNs() + input.ConsumeIntegralInRange<uint64_t>(0, kMostStepNs));
        if (input.ConsumeBool())
          bus.Out8(kBase + 0x103, kRegisters[input.ConsumeIntegralInRange<size_t>(0, 3)]);
        bus.Out8(data_port(1), input.ConsumeIntegral<uint8_t>());
        rate_writes += 2;
        break;
      }
      case 5:  // a change of the voice count
        bus.Out8(kBase + 0x103, 0x0E);
        bus.Out8(data_port(1), input.ConsumeIntegral<uint8_t>());
        ++rate_writes;
        break;
      case 6:  // the reset register, which sets 14 voices while it holds the chip
        bus.Out8(kBase + 0x103, 0x4C);
        bus.Out8(data_port(1), input.ConsumeIntegralInRange<uint8_t>(0, 7));
        ++rate_writes;
        break;
      case 7:  // a voice playing: its registers set in one go
        bus.Out8(kBase + 0x102, input.ConsumeIntegral<uint8_t>());
        for (uint8_t reg : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x03}, uint8_t{0x04},
                            uint8_t{0x05}, uint8_t{0x09}, uint8_t{0x0A}, uint8_t{0x0B}}) {
          bus.Out8(kBase + 0x103, reg);
          bus.Out16(data_port(0), input.ConsumeIntegral<uint16_t>());
        }
        bus.Out8(kBase + 0x103, 0x00);
        bus.Out8(data_port(1), input.ConsumeIntegral<uint8_t>() & 0x7C);
        break;
      case 8: card.CatchUp(); break;
      default:
        clock.WaitUntil(clock.NowNs() + input.ConsumeIntegralInRange<uint64_t>(0, kMostStepNs));
        break;
    }
  }
  card.Flush();
  // Frame 1 of the card sounds 1/44,100 s after power-on at the earliest;
  // each change of the frame rate may skip up to an old frame (2.3 output
  // frames at 19,293 Hz) and hand over up to an output frame late.
  const double wanted = static_cast<double>(clock.NowNs()) * 1e-9 * 44100;
  const double slack = 64 + 4.0 * static_cast<double>(rate_writes);
  if (std::abs(static_cast<double>(sink.frames) - wanted) > slack) {
    Fail("output frames against the clock", static_cast<double>(sink.frames), wanted);
  }
  card.DetachFrom(bus);
  return 0;
}
