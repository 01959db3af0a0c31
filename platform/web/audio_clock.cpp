// The audio clock, read from the page (platform/web/page/index.html).
#include "platform/web/audio_clock.h"

#include <emscripten.h>

#include <cmath>

namespace {

// The audio clock in seconds; at power-on also where the card's output
// starts on it.
EM_JS(double, KvAudioPowerOn, (), { return Module.kvHost.powerOn(); });
EM_JS(double, KvAudioTime, (), { return Module.kvHost.audioTime(); });
// Returns to the browser until the audio clock has moved on (or ms have
// passed on the page's timers, whichever is first).
EM_ASYNC_JS(void, KvAwaitAudio, (double ms), { await Module.kvHost.awaitAudio(ms); });

}  // namespace

AudioClock::AudioClock() : start_s_(KvAudioPowerOn()) {}

uint64_t AudioClock::NowNs() const {
  const double elapsed = KvAudioTime() - start_s_;
  if (elapsed > 0.0) {
    const auto ns = static_cast<uint64_t>(std::llround(elapsed * 1e9));
    if (ns > last_ns_) last_ns_ = ns;
  }
  return last_ns_;
}

void AudioClock::WaitUntil(uint64_t ns) {
  for (uint64_t now = NowNs(); now < ns; now = NowNs()) {
    KvAwaitAudio(static_cast<double>(ns - now) / 1e6);
  }
}
