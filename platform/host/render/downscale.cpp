// Area averaging along the axes where the output is smaller.
#include "platform/host/render/downscale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The source pixels one output pixel takes along an axis and their weights;
// the weights add up to total.
struct Taps {
  int first;
  std::vector<int64_t> weights;
  int64_t total;
};

std::vector<Taps> AxisTaps(int source, int output) {
  std::vector<Taps> taps(static_cast<size_t>(output));
  for (int o = 0; o < output; ++o) {
    Taps& t = taps[static_cast<size_t>(o)];
    const int64_t a = int64_t{o} * source;
    const int64_t b = int64_t{o + 1} * source;
    t.first = static_cast<int>(a / output);
    if (output >= source) {
      // The nearest rule: one source pixel.
      t.weights = {1};
      t.total = 1;
      continue;
    }
    // Output pixel o covers source [a / output, b / output); in units of
    // 1 / output each source pixel i in it weighs its overlap.
    for (int64_t i = t.first; i * output < b; ++i) {
      t.weights.push_back(std::min(b, (i + 1) * output) - std::max(a, i * output));
    }
    t.total = source;
  }
  return taps;
}

}  // namespace

RgbImage Downscale(const RgbImage& source, ImageSize size) {
  RgbImage out(size.width, size.height);
  const std::vector<Taps> xs = AxisTaps(source.width(), size.width);
  const std::vector<Taps> ys = AxisTaps(source.height(), size.height);
  for (int y = 0; y < size.height; ++y) {
    const Taps& ty = ys[static_cast<size_t>(y)];
    uint8_t* to = out.data() + static_cast<size_t>(y) * out.pitch();
    for (int x = 0; x < size.width; ++x, to += 3) {
      const Taps& tx = xs[static_cast<size_t>(x)];
      const int64_t total = tx.total * ty.total;
      int64_t sum[3] = {0, 0, 0};
      for (size_t j = 0; j < ty.weights.size(); ++j) {
        const uint8_t* from = source.Row(ty.first + static_cast<int>(j)) + static_cast<size_t>(tx.first) * 3;
        for (size_t i = 0; i < tx.weights.size(); ++i, from += 3) {
          const int64_t w = tx.weights[i] * ty.weights[j];
          sum[0] += from[0] * w;
          sum[1] += from[1] * w;
          sum[2] += from[2] * w;
        }
      }
      for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
    }
  }
  return out;
}
