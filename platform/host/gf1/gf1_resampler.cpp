// libsoxr set up for float input and 16-bit output, without dither so runs
// repeat exactly.
#include "platform/host/gf1/gf1_resampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

Gf1Resampler::Gf1Resampler(double inputRateHz) : input_rate_hz_(inputRateHz) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(inputRateHz, kOutputRateHz, 2, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    throw std::runtime_error(std::string("libsoxr: ") + error);
  }
}

Gf1Resampler::~Gf1Resampler() { soxr_delete(soxr_); }

void Gf1Resampler::Process(const float* interleaved, size_t frames, std::vector<int16_t>& out) {
  const double ratio = kOutputRateHz / input_rate_hz_;
  const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 64;
  out.resize(room * 2);
  size_t produced = 0;
  size_t consumed = 0;
  while (consumed < frames) {
    if (out.size() - produced * 2 < 128) out.resize(out.size() * 2);
    size_t in_done = 0;
    size_t out_done = 0;
    soxr_process(soxr_, interleaved + consumed * 2, frames - consumed, &in_done,
                 out.data() + produced * 2, out.size() / 2 - produced, &out_done);
    consumed += in_done;
    produced += out_done;
    if (in_done == 0 && out_done == 0) break;
  }
  out.resize(produced * 2);
}

void Gf1Resampler::Drain(std::vector<int16_t>& out) {
  out.clear();
  std::vector<int16_t> block(4096 * 2);
  for (;;) {
    size_t out_done = 0;
    soxr_process(soxr_, nullptr, 0, nullptr, block.data(), block.size() / 2, &out_done);
    if (out_done == 0) break;
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(out_done * 2));
  }
  soxr_clear(soxr_);
}
