// A windowed-sinc rate converter for interleaved stereo float frames, for
// builds without libsoxr (the WebAssembly page): output frame j is the
// input band-limited and read at input position j * in / out, so the output
// is not delayed against the input; Drain gives the frames up to the end of
// the input. Equal rates pass the input through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SincResampler {
 public:
  // Taps either side of the read position, and filter phases between two
  // input frames (coefficients in between are interpolated).
  static constexpr int kHalfTaps = 24;
  static constexpr int kPhases = 256;

  SincResampler(uint32_t inputRateHz, uint32_t outputRateHz);

  // Takes frames interleaved stereo frames; appends to out every output
  // frame the input so far determines.
  void Process(const float* interleaved, size_t frames, std::vector<float>& out);
  // Appends the output frames still owed up to the end of the input (as if
  // silence followed it); then starts afresh.
  void Drain(std::vector<float>& out);

 private:
  // Output frames while their input is there (all of them with flush).
  void Produce(std::vector<float>& out, bool flush);
  const float* Row(uint32_t remainder, float* mixed) const;

  uint32_t in_rate_;
  uint32_t out_rate_;
  // (kPhases + 1) rows of 2 * kHalfTaps coefficients, for taps
  // -kHalfTaps + 1 .. kHalfTaps around the frame at or before the position.
  std::vector<float> table_;
  // Input frames from first_ on, interleaved; frames before 0 are silence.
  std::vector<float> input_;
  int64_t first_ = 0;
  uint64_t frames_in_ = 0;
  uint64_t next_out_ = 0;
};
