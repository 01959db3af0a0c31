// 4:3 sizes and the two scalings.
#include "emulator/render/four_by_three.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/render/downscale.h"

namespace {

// Which source pixels one output pixel covers along an axis, and by how much
// (in units of 1 / size of the output; the weights add up to the source size).
struct Span {
  int first;
  // Entry i belongs to source pixel first + i.
  std::vector<int64_t> weights;
};

// Works in units of 1 / output to stay in whole numbers. With source 3 and output 2, pixel 0
// covers 0 to 3 and weighs source pixels 0 and 1 by 2 and 1; pixel 1 covers 3 to 6 and weighs
// pixels 1 and 2 by 1 and 2.
std::vector<Span> Spans(int source, int output) {
  std::vector<Span> spans(static_cast<size_t>(output));
  for (int o = 0; o < output; ++o) {
    const int64_t a = int64_t{o} * source;
    const int64_t b = int64_t{o + 1} * source;
    Span& span = spans[static_cast<size_t>(o)];
    span.first = static_cast<int>(a / output);
    // The strict comparison leaves out a pixel that starts exactly at b, which has no overlap and,
    // for the last output pixel, would lie past the source.
    for (int64_t i = span.first; i * output < b; ++i) {
      const int64_t from = std::max(a, i * output);
      const int64_t to = std::min(b, (i + 1) * output);
      span.weights.push_back(to - from);
    }
  }
  return spans;
}

RgbImage Nearest(const RgbImage& source, ImageSize size) {
  RgbImage out(size.width, size.height);
  // Byte offsets into a source row, worked out once for all lines: from 320 to 640 wide, x = 5
  // takes source pixel 2, offset 6.
  std::vector<size_t> columns(static_cast<size_t>(size.width));
  for (int x = 0; x < size.width; ++x) {
    columns[static_cast<size_t>(x)] =
        static_cast<size_t>(int64_t{x} * source.width() / size.width) * 3;
  }
  int previous = -1;
  for (int y = 0; y < size.height; ++y) {
    const auto sy = static_cast<int>(int64_t{y} * source.height() / size.height);
    uint8_t* row = out.data() + static_cast<size_t>(y) * out.pitch();
    if (sy == previous) {
      // The same source row as the line above.
      std::memcpy(row, row - out.pitch(), out.pitch());
      continue;
    }
    const uint8_t* from = source.Row(sy);
    for (size_t x = 0; x < columns.size(); ++x) std::memcpy(row + 3 * x, from + columns[x], 3);
    previous = sy;
  }
  return out;
}

RgbImage Smooth(const RgbImage& source, ImageSize size) {
  RgbImage out(size.width, size.height);
  const std::vector<Span> xs = Spans(source.width(), size.width);
  const std::vector<Span> ys = Spans(source.height(), size.height);
  // Each axis's weights add up to its source size, so the products for one output pixel add up to
  // this.
  const int64_t total = int64_t{source.width()} * source.height();
  for (int y = 0; y < size.height; ++y) {
    const Span& sy = ys[static_cast<size_t>(y)];
    for (int x = 0; x < size.width; ++x) {
      const Span& sx = xs[static_cast<size_t>(x)];
      int64_t sum[3] = {0, 0, 0};
      for (size_t j = 0; j < sy.weights.size(); ++j) {
        for (size_t i = 0; i < sx.weights.size(); ++i) {
          const Rgb c = source.At(sx.first + static_cast<int>(i), sy.first + static_cast<int>(j));
          const int64_t w = sx.weights[i] * sy.weights[j];
          sum[0] += c.r * w;
          sum[1] += c.g * w;
          sum[2] += c.b * w;
        }
      }
      // Adding half the total rounds to nearest instead of down; a uniform 255 still gives 255.
      out.Set(x, y,
              Rgb{static_cast<uint8_t>((sum[0] + total / 2) / total),
                  static_cast<uint8_t>((sum[1] + total / 2) / total),
                  static_cast<uint8_t>((sum[2] + total / 2) / total)});
    }
  }
  return out;
}

}  // namespace

ImageSize LargestFourByThree(ImageSize bounds) {
  // Whole multiples of 4x3 keep the ratio exact: 1000x700 gives k = 233 and 932x699. Bounds under
  // 4 wide or 3 high give 0x0.
  const int k = std::max(0, std::min(bounds.width / 4, bounds.height / 3));
  return ImageSize{4 * k, 3 * k};
}

ImageSize InitialWindowSize(ImageSize usable_screen, int scale) {
  // At least 1, so a screen under 320x240 still gets a 320x240 window.
  const int fits = std::max(1, std::min(usable_screen.width / 320, usable_screen.height / 240));
  // A scale of zero or less means 3, and the screen caps the result: on 1920x1080 fits is 4, so
  // scale 6 gives 1280x960.
  const int k = std::min(scale > 0 ? scale : 3, fits);
  return ImageSize{320 * k, 240 * k};
}

RgbImage ScaleImage(const RgbImage& source, ImageSize size, Scaling scaling) {
  // Tested before the sizes, since Smooth averages areas whether it enlarges or shrinks.
  if (scaling == Scaling::kSmooth) return Smooth(source, size);
  // Smaller than the source: the nearest rule would drop whole columns or
  // rows, and with them strokes of the text.
  if (size.width < source.width() || size.height < source.height()) return Downscale(source, size);
  // Reached only when neither axis shrinks, so every source row and column appears at least once.
  return Nearest(source, size);
}
