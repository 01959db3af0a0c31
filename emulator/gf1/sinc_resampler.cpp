// The windowed-sinc converter: a Kaiser-windowed sinc low-pass at 0.45 of
// the lower of the two rates, tabulated at kPhases + 1 fractional
// positions and interpolated linearly between them; each row is scaled to
// a gain of exactly 1 at DC.
#include "emulator/gf1/sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 8.0;
// Of the lower rate: the band kept (the speech and the card's mix lie far
// below it).
constexpr double kCutoff = 0.45;

// The modified Bessel function I0, by its series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

SincResampler::SincResampler(uint32_t inputRateHz, uint32_t outputRateHz)
    : in_rate_(inputRateHz), out_rate_(outputRateHz) {
  // Cutoff in cycles per input frame.
  const double cutoff = kCutoff * std::min(1.0, static_cast<double>(out_rate_) / in_rate_);
  const int taps = 2 * kHalfTaps;
  table_.resize(static_cast<size_t>(kPhases + 1) * taps);
  std::vector<double> h(static_cast<size_t>(taps));
  for (int phase = 0; phase <= kPhases; ++phase) {
    const double fraction = static_cast<double>(phase) / kPhases;
    float* row = &table_[static_cast<size_t>(phase) * taps];
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
      // Distance from the read position to tap frame (k - kHalfTaps + 1).
      const double t = static_cast<double>(k - kHalfTaps + 1) - fraction;
      const double x = 2.0 * cutoff * t;
      const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double w = t / kHalfTaps;
      const double window = std::fabs(w) >= 1.0 ? 0.0
                                                : BesselI0(kKaiserBeta * std::sqrt(1.0 - w * w)) /
                                                      BesselI0(kKaiserBeta);
      h[static_cast<size_t>(k)] = sinc * window;
      sum += h[static_cast<size_t>(k)];
    }
    for (int k = 0; k < taps; ++k) row[k] = static_cast<float>(h[static_cast<size_t>(k)] / sum);
  }
  first_ = -kHalfTaps;
  input_.assign(static_cast<size_t>(kHalfTaps) * 2, 0.0F);
}

const float* SincResampler::Row(uint32_t remainder, float* mixed) const {
  const int taps = 2 * kHalfTaps;
  // remainder / out_rate_ of the way to the next input frame.
  const uint64_t scaled = static_cast<uint64_t>(remainder) * kPhases;
  const auto phase = static_cast<size_t>(scaled / out_rate_);
  const float mix = static_cast<float>(scaled % out_rate_) / static_cast<float>(out_rate_);
  const float* a = &table_[phase * taps];
  if (mix == 0.0F) return a;
  const float* b = a + taps;
  for (int k = 0; k < taps; ++k) mixed[k] = a[k] + (b[k] - a[k]) * mix;
  return mixed;
}

void SincResampler::Process(const float* interleaved, size_t frames, std::vector<float>& out) {
  if (in_rate_ == out_rate_) {
    out.insert(out.end(), interleaved, interleaved + frames * 2);
    frames_in_ += frames;
    next_out_ += frames;
    return;
  }
  input_.insert(input_.end(), interleaved, interleaved + frames * 2);
  frames_in_ += frames;
  Produce(out, false);
}

void SincResampler::Produce(std::vector<float>& out, bool flush) {
  const int taps = 2 * kHalfTaps;
  float mixed[2 * kHalfTaps];
  // Output frames owed for the whole input: those read before its end.
  const uint64_t owed = (frames_in_ * out_rate_ + in_rate_ - 1) / in_rate_;
  for (;;) {
    if (flush && next_out_ >= owed) break;
    const uint64_t position = next_out_ * in_rate_;
    const auto frame = static_cast<int64_t>(position / out_rate_);
    const auto remainder = static_cast<uint32_t>(position % out_rate_);
    const int64_t last_tap = frame + kHalfTaps;
    if (last_tap >= first_ + static_cast<int64_t>(input_.size() / 2)) {
      if (!flush) break;
      input_.resize(input_.size() + 2 * static_cast<size_t>(kHalfTaps),
                    0.0F);  // silence after the end
    }
    const float* row = Row(remainder, mixed);
    const float* at = &input_[static_cast<size_t>(frame - kHalfTaps + 1 - first_) * 2];
    float left = 0.0F;
    float right = 0.0F;
    for (int k = 0; k < taps; ++k) {
      left += at[2 * k] * row[k];
      right += at[2 * k + 1] * row[k];
    }
    out.push_back(left);
    out.push_back(right);
    ++next_out_;
  }
  // Frames no later output reaches are let go.
  const auto needed_from = static_cast<int64_t>(next_out_ * in_rate_ / out_rate_) - kHalfTaps + 1;
  if (needed_from - first_ > 4096) {
    input_.erase(input_.begin(),
                 input_.begin() + static_cast<std::ptrdiff_t>((needed_from - first_) * 2));
    first_ = needed_from;
  }
}

void SincResampler::Drain(std::vector<float>& out) {
  if (in_rate_ != out_rate_) Produce(out, true);
  first_ = -kHalfTaps;
  input_.assign(static_cast<size_t>(kHalfTaps) * 2, 0.0F);
  frames_in_ = 0;
  next_out_ = 0;
}
