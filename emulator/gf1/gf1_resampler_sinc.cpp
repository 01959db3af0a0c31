// The output stage's converter where there is no libsoxr (the WebAssembly
// page): SincResampler from the chip's frame rate to 44,100 Hz, rounded and
// clipped to 16 bits as the libsoxr build does, without dither.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "emulator/gf1/gf1_resampler.h"

Gf1Resampler::Gf1Resampler(double inputRateHz) {
  if (inputRateHz < 1.0 || inputRateHz != std::floor(inputRateHz)) {
    throw std::runtime_error("resampler: no whole input rate");
  }
  sinc_ = std::make_unique<SincResampler>(static_cast<uint32_t>(inputRateHz),
                                          static_cast<uint32_t>(kOutputRateHz));
}

Gf1Resampler::~Gf1Resampler() = default;

void Gf1Resampler::Process(const float* interleaved, size_t frames, std::vector<int16_t>& out) {
  sinc_out_.clear();
  sinc_->Process(interleaved, frames, sinc_out_);
  out.resize(sinc_out_.size());
  std::transform(sinc_out_.begin(), sinc_out_.end(), out.begin(), ToInt16);
}

void Gf1Resampler::Drain(std::vector<int16_t>& out) {
  sinc_out_.clear();
  sinc_->Drain(sinc_out_);
  out.resize(sinc_out_.size());
  std::transform(sinc_out_.begin(), sinc_out_.end(), out.begin(), ToInt16);
}
