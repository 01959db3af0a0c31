// The card's output (44,100 Hz, 16-bit stereo) handed to the page, which
// plays it through Web Audio at the place on the audio clock its frames
// belong to.
#pragma once

#include "emulator/gf1/audio_sink.h"

class WebAudioSink : public AudioSink {
 public:
  void Write(const int16_t* interleavedStereo, size_t frames) override;
};
