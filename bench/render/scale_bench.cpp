// The cost of one frame's scaling of the text screen (720x400) to a 4:3
// output: the nearest rule at or above the source's size, the area average
// below it (the web page's canvas and the window pay this when the screen
// or its blink phase changes).
#include <benchmark/benchmark.h>

#include "emulator/render/four_by_three.h"

namespace {

RgbImage TextLikeSource() {
  RgbImage source(720, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      if ((x * 7 + y * 3) % 5 < 2) source.Set(x, y, Rgb{0xAA, 0xAA, 0xAA});
    }
  }
  return source;
}

void BM_ScaleText(benchmark::State& state) {
  const RgbImage source = TextLikeSource();
  const ImageSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(0) * 3 / 4)};
  for (auto _ : state) benchmark::DoNotOptimize(ScaleImage(source, size, Scaling::kNearest));
}
BENCHMARK(BM_ScaleText)->Arg(960)->Arg(720)->Arg(624)->Arg(284)->Unit(benchmark::kMillisecond);

}  // namespace
