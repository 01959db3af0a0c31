// Area averaging along the axes where the output is smaller.
#include "emulator/render/downscale.h"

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

// Division by one divisor, many times, as a multiplication and a shift
// (Granlund and Montgomery): with l = ceil(log2 d) and m = ceil(2^(27+l) / d),
// floor(n / d) = floor(n * m / 2^(27+l)) for every n < 2^27; n * m < 2^56.
class Divider {
 public:
  static constexpr int kBits = 27;

  explicit Divider(uint32_t d) : d_(d) {
    int l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    shift_ = kBits + l;
    m_ = ((uint64_t{1} << shift_) + d - 1) / d;
  }
  uint32_t Divide(uint32_t n) const {
    return n < (uint32_t{1} << kBits) ? static_cast<uint32_t>((n * m_) >> shift_) : n / d_;
  }

 private:
  uint32_t d_;
  uint64_t m_;
  int shift_;
};

}  // namespace

RgbImage Downscale(const RgbImage& source, ImageSize size) {
  // Nothing to draw (a window too small for a 4:3 picture).
  if (size.width <= 0 || size.height <= 0 || source.empty()) {
    return RgbImage(std::max(size.width, 0), std::max(size.height, 0));
  }
  const std::vector<Taps> xs = AxisTaps(source.width(), size.width);
  const std::vector<Taps> ys = AxisTaps(source.height(), size.height);
  // Along the rows first, into unrounded sums (at most 255 times the
  // source's pixels: 32 bits hold them for the VGA's 720x400); the one
  // division at the end makes the result the exact area average.
  const size_t row_sums = static_cast<size_t>(size.width) * 3;
  std::vector<uint32_t> across(static_cast<size_t>(source.height()) * row_sums);
  for (int y = 0; y < source.height(); ++y) {
    const uint8_t* row = source.Row(y);
    uint32_t* to = &across[static_cast<size_t>(y) * row_sums];
    for (const Taps& tx : xs) {
      const uint8_t* from = row + static_cast<size_t>(tx.first) * 3;
      uint32_t sum[3] = {0, 0, 0};
      for (const int64_t w : tx.weights) {
        sum[0] += from[0] * static_cast<uint32_t>(w);
        sum[1] += from[1] * static_cast<uint32_t>(w);
        sum[2] += from[2] * static_cast<uint32_t>(w);
        from += 3;
      }
      to[0] = sum[0];
      to[1] = sum[1];
      to[2] = sum[2];
      to += 3;
    }
  }
  RgbImage out(size.width, size.height);
  std::vector<uint32_t> sums(row_sums);
  // Every output pixel's weights add up to the same total.
  const auto total = static_cast<uint32_t>(xs.front().total * ys.front().total);
  const Divider divider(total);
  for (int y = 0; y < size.height; ++y) {
    const Taps& ty = ys[static_cast<size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0);
    for (size_t j = 0; j < ty.weights.size(); ++j) {
      const uint32_t w = static_cast<uint32_t>(ty.weights[j]);
      const uint32_t* from =
          &across[static_cast<size_t>(ty.first + static_cast<int>(j)) * row_sums];
      for (size_t i = 0; i < row_sums; ++i) sums[i] += from[i] * w;
    }
    uint8_t* to = out.data() + static_cast<size_t>(y) * out.pitch();
    for (size_t i = 0; i < row_sums; ++i)
      to[i] = static_cast<uint8_t>(divider.Divide(sums[i] + total / 2));
  }
  return out;
}
