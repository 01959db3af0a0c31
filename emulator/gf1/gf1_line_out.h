// The card's line-out stage as a sink between the card and another sink: a
// gentle analogue roll-off of the highs, fitted to what DOSBox Staging found
// in recordings of a real GUS Classic (about -3 dB at 10 kHz and -9 dB at
// 20 kHz). One zero and one pole at 44,100 Hz:
//   y[n] = g (x[n] + c x[n-1]) + p y[n-1],  g = (1 - p) / (1 + c),
// unity at DC, -0.03 dB at 1 kHz, -0.8 dB at 5 kHz, -3.0 dB at 10 kHz,
// -6.1 dB at 15 kHz, -9.0 dB at 20 kHz, -9.4 dB at 22,050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/gf1/audio_sink.h"

class Gf1LineOut : public AudioSink {
 public:
  static constexpr double kZero = 0.383;   // c: the zero at z = -c
  static constexpr double kPole = 0.1365;  // p: the pole at z = p

  // next is not owned and must outlive this.
  explicit Gf1LineOut(AudioSink* next) : next_(next) {}

  void Write(const int16_t* interleavedStereo, size_t frames) override;

 private:
  AudioSink* next_;
  // Each channel's last input and output.
  double last_in_[2] = {0, 0};
  double last_out_[2] = {0, 0};
  std::vector<int16_t> out_;
};
