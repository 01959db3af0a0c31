// Where the card's output goes: 44,100 Hz, 16-bit, stereo, interleaved
// (left, right). Called on the emulated PC's thread as the card renders;
// keep Write cheap (copy out, do the slow work elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(const int16_t* interleavedStereo, size_t frames) = 0;
};
