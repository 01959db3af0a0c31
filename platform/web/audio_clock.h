// The web page's clock for the emulated PC: emulated time is the page's
// audio clock (AudioContext.currentTime) since power-on, so the show keeps
// the pace of the sound it makes, also in a background tab where timers
// and animation frames are throttled. A wait yields to the browser
// (Asyncify) until the audio clock has reached its end.
#pragma once

#include <cstdint>

#include "platform/host/clock.h"

class AudioClock : public Clock {
 public:
  // Power-on: now, on the audio clock, is emulated time 0.
  AudioClock();
  uint64_t NowNs() const override;
  void WaitUntil(uint64_t ns) override;

 private:
  double start_s_;
  // The audio clock only moves forward, but a reading is rounded.
  mutable uint64_t last_ns_ = 0;
};
