// Passes the card's frames to the page's audio output.
#include "platform/web/web_audio_sink.h"

#include <emscripten.h>

namespace {

EM_JS(void, KvAudioWrite, (const int16_t* frames, int count),
      { Module.kvHost.audioWrite(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2)); });

}  // namespace

void WebAudioSink::Write(const int16_t* interleavedStereo, size_t frames) {
  if (frames > 0) KvAudioWrite(interleavedStereo, static_cast<int>(frames));
}
