// The web page's clock for the emulated PC: emulated time is the page's
// clock (AudioContext.currentTime, or performance.now() when the page runs
// the show silent) since power-on, so the show keeps the pace of the sound
// it makes, also in a background tab where timers and animation frames are
// throttled. A wait yields to the browser (Asyncify) until that clock has
// reached its end; a long stretch of work without a wait (the speech's
// upload) yields too, every few ms, so that the page's clock and its
// messages to the audio thread keep moving meanwhile.
#pragma once

#include <cstdint>

#include "emulator/clock.h"

class AudioClock : public Clock {
 public:
  // Power-on: now, on the page's clock, is emulated time 0.
  AudioClock();
  uint64_t NowNs() const override;
  void WaitUntil(uint64_t ns) override;
  // Whether a reading may first give the browser its turn: only in the
  // run itself, not in a call the page makes into the module while the run
  // is suspended (that call cannot be suspended).
  void AllowYield(bool allow) { yield_allowed_ = allow; }

 private:
  double start_s_;
  // The clock only moves forward, but a reading is rounded.
  mutable uint64_t last_ns_ = 0;
  // Readings since the last look at the page's own time.
  mutable uint32_t reads_ = 0;
  bool yield_allowed_ = false;
};
