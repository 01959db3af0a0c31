// The page's clock, read from the page (platform/web/page/index.html).
#include "platform/web/audio_clock.h"

#include <emscripten.h>

#include <cmath>

namespace {

// The page's clock in seconds; at power-on also where the card's output
// starts on it.
EM_JS(double, KvAudioPowerOn, (), { return Module.kvHost.powerOn(); });
EM_JS(double, KvAudioTime, (), { return Module.kvHost.audioTime(); });
// Returns to the browser until the clock has moved on (or ms have passed on
// the page's timers, whichever is first).
EM_ASYNC_JS(void, KvAwaitAudio, (double ms), { await Module.kvHost.awaitAudio(ms); });
// Whether the module has held the browser's thread for longer than the page
// allows between two turns of its own; and a turn for the page.
EM_JS(int, KvYieldDue, (), { return Module.kvHost.yieldDue() ? 1 : 0; });
EM_ASYNC_JS(void, KvYield, (), { await Module.kvHost.yieldToPage(); });

// The card reads the clock at every port access (the upload makes one for
// every byte): the page's time is looked at only every so many readings.
constexpr uint32_t kReadsBetweenLooks = 256;

}  // namespace

AudioClock::AudioClock() : start_s_(KvAudioPowerOn()) {}

uint64_t AudioClock::NowNs() const {
  if (yield_allowed_ && ++reads_ >= kReadsBetweenLooks) {
    reads_ = 0;
    if (KvYieldDue() != 0) KvYield();
  }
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
