// Outputs smaller than the source: along a smaller axis each output pixel
// averages the source area it covers, along the other the nearest rule
// holds, and no lit pixel of the show's greeting is lost at any width from
// 256 up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>

#include "emulator/pc/emulated_pc.h"
#include "emulator/pc/run_program.h"
#include "emulator/render/downscale.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/vga_render.h"
#include "support/program_state.h"

namespace {

// The text screen in the pause after the welcome lines, from a run in
// virtual time.
const VgaScreen& Greeting() {
  static const VgaScreen greeting = [] {
    VgaScreen seen;
    EmulatedPc pc;
    PcHooks hooks;
    hooks.on_event = [&](const PcEvent& event) {
      if (event == PcEvent{pc_event::Wait{4000}}) seen = pc.vga();
    };
    const InstalledHooks installed(pc, std::move(hooks));
    ResetProgramState();
    const char* const no_variables[] = {nullptr};
    SetProgramEnvironment(BuildEnvironmentBlock(no_variables));
    RunProgram(pc);
    return seen;
  }();
  return greeting;
}

int Brightness(Rgb c) { return c.r + c.g + c.b; }

// Along an axis: the output pixel a source pixel's centre falls in where the
// output is smaller; where it is larger, the first that shows it by the
// nearest rule.
int OutputPixelOf(int at, int source, int output) {
  if (output >= source) return (at * output + source - 1) / source;
  return (2 * at + 1) * output / (2 * source);
}

TEST(Downscale, AveragesAlongTheSmallerAxisAndKeepsTheNearestRuleAlongTheOther) {
  // 720x400 to 640x480: columns averaged (9 source columns into 8), rows by
  // the nearest rule. Source column 4 alone lit: output column 3 covers
  // source [3.375, 4.5) and column 4 [4.5, 5.625), each 1.125 source
  // columns of which 0.5 are column 4: four ninths of its colour.
  RgbImage source(720, 400);
  for (int y = 0; y < 400; ++y) source.Set(4, y, Rgb{180, 90, y == 7 ? uint8_t{0} : uint8_t{36}});
  const RgbImage out = ScaleImage(source, ImageSize{640, 480}, Scaling::kNearest);
  ASSERT_EQ(out.width(), 640);
  ASSERT_EQ(out.height(), 480);
  EXPECT_EQ(out.At(2, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(out.At(3, 0), (Rgb{80, 40, 16}));
  EXPECT_EQ(out.At(4, 0), (Rgb{80, 40, 16}));
  EXPECT_EQ(out.At(5, 0), (Rgb{0, 0, 0}));
  // Rows: output row y shows source row floor(y * 400 / 480); source row 7
  // is output rows 9 and 10 (8 * 480 / 400 = 9.6).
  for (int y = 0; y < 480; ++y) {
    const bool row_seven = y * 400 / 480 == 7;
    EXPECT_EQ(out.At(3, y).b == 0, row_seven) << "output row " << y;
  }
}

TEST(Downscale, AnAreaAveragedAxisKeepsTheSourceMean) {
  // Both axes smaller: a 2x2 checkerboard halved is its mean everywhere.
  RgbImage board(8, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x)
      board.Set(x, y, (x + y) % 2 == 0 ? Rgb{0, 0, 0} : Rgb{200, 100, 50});
  }
  const RgbImage half = Downscale(board, ImageSize{4, 3});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(half.At(x, y), (Rgb{100, 50, 25})) << x << "," << y;
  }
}

TEST(Downscale, NoOutputFromASourceAtLeastAsLargeChangesRule) {
  // At the source's size or larger ScaleImage keeps the plain nearest rule,
  // and Downscale agrees with it there.
  RgbImage source(720, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x)
      source.Set(x, y, Rgb{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y)});
  }
  for (ImageSize size : {ImageSize{720, 540}, ImageSize{960, 720}}) {
    EXPECT_EQ(Downscale(source, size), ScaleImage(source, size, Scaling::kNearest)) << size.width;
  }
}

// The rule stated directly: output pixel (x, y) averages, with exact
// rational weights, the source rectangle [x * SW / W, (x + 1) * SW / W) x
// [y * SH / H, (y + 1) * SH / H) along smaller axes, or takes row or
// column floor(x * SW / W) along the others; rounded to nearest.
Rgb Reference(const RgbImage& source, ImageSize size, int x, int y) {
  const auto axis = [](int o, int s, int n, int64_t* first, int64_t* last, int64_t* unit) {
    if (n >= s) {
      *first = *last = int64_t{o} * s / n;
      *unit = 0;
      return;
    }
    *first = int64_t{o} * s / n;
    *last = (int64_t{o + 1} * s - 1) / n;
    *unit = n;
  };
  int64_t x0, x1, ux, y0, y1, uy;
  axis(x, source.width(), size.width, &x0, &x1, &ux);
  axis(y, source.height(), size.height, &y0, &y1, &uy);
  // The overlap of source pixel i with output pixel o, in units of 1 / n.
  const auto overlap = [](int64_t i, int o, int s, int n, int64_t unit) -> int64_t {
    if (unit == 0) return 1;
    const int64_t a = std::max(int64_t{o} * s, i * n);
    const int64_t b = std::min(int64_t{o + 1} * s, (i + 1) * n);
    return b - a;
  };
  int64_t sum[3] = {0, 0, 0};
  int64_t total = 0;
  for (int64_t j = y0; j <= y1; ++j) {
    for (int64_t i = x0; i <= x1; ++i) {
      const int64_t w = overlap(i, x, source.width(), size.width, ux) *
                        overlap(j, y, source.height(), size.height, uy);
      const Rgb c = source.At(static_cast<int>(i), static_cast<int>(j));
      sum[0] += c.r * w;
      sum[1] += c.g * w;
      sum[2] += c.b * w;
      total += w;
    }
  }
  return Rgb{static_cast<uint8_t>((sum[0] + total / 2) / total),
             static_cast<uint8_t>((sum[1] + total / 2) / total),
             static_cast<uint8_t>((sum[2] + total / 2) / total)};
}

TEST(Downscale, EqualsTheAreaAverageStatedDirectly) {
  std::mt19937 random(20);
  for (ImageSize source_size : {ImageSize{720, 400}, ImageSize{320, 200}}) {
    RgbImage source(source_size.width, source_size.height);
    for (int y = 0; y < source.height(); ++y) {
      for (int x = 0; x < source.width(); ++x) {
        // Mostly black and full bright, as text is, and some of everything.
        const auto r = static_cast<uint32_t>(random());
        const uint8_t level = r % 4 == 0 ? static_cast<uint8_t>(r >> 8) : r % 4 == 1 ? 255 : 0;
        source.Set(x, y,
                   Rgb{level, static_cast<uint8_t>(255 - level), static_cast<uint8_t>(r >> 16)});
      }
    }
    for (ImageSize size : {ImageSize{256, 192}, ImageSize{284, 213}, ImageSize{624, 468},
                           ImageSize{716, 537}, ImageSize{4, 3}}) {
      const RgbImage out = ScaleImage(source, size, Scaling::kNearest);
      int wrong = 0;
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) wrong += out.At(x, y) != Reference(source, size, x, y);
      }
      EXPECT_EQ(wrong, 0) << source_size.width << "x" << source_size.height << " to " << size.width
                          << "x" << size.height;
    }
  }
}

TEST(Downscale, AnOutputWithNoPixelsIsEmpty) {
  const RgbImage source(720, 400);
  for (ImageSize size : {ImageSize{0, 0}, ImageSize{0, 3}, ImageSize{4, 0}}) {
    const RgbImage out = Downscale(source, size);
    EXPECT_EQ(out.width(), size.width);
    EXPECT_EQ(out.height(), size.height);
    EXPECT_TRUE(out.empty());
  }
}

class GreetingAtWidth : public testing::TestWithParam<int> {};

TEST_P(GreetingAtWidth, EveryLitSourcePixelLiftsTheOutputPixelItsCentreFallsIn) {
  const RgbImage source = RenderVga(Greeting(), BlinkPhase{false, true});
  const ImageSize size{GetParam(), GetParam() * 3 / 4};
  const RgbImage out = ScaleImage(source, size, Scaling::kNearest);
  int lit = 0;
  int lost = 0;
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      if (Brightness(source.At(x, y)) == 0) continue;
      ++lit;
      const int ox = OutputPixelOf(x, source.width(), size.width);
      const int oy = OutputPixelOf(y, source.height(), size.height);
      if (Brightness(out.At(ox, oy)) == 0) ++lost;
    }
  }
  EXPECT_GT(lit, 500) << "the greeting has its lines";
  EXPECT_EQ(lost, 0) << "of " << lit << " lit source pixels at " << size.width << "x"
                     << size.height;
}

// 256 CSS pixels, a 300-pixel window's canvas, a phone's, the width where
// "allt" read "3llt", just under the source.
INSTANTIATE_TEST_SUITE_P(UnderTheSourceWidth, GreetingAtWidth,
                         testing::Values(256, 284, 356, 624, 716));

}  // namespace
