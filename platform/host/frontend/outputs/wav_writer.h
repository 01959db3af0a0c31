// An audio sink that records the card's output as a WAV file (44,100 Hz,
// 16-bit, stereo) through libsndfile, into a seekable stdio stream the
// caller owns (the front end's staging file), so that one output has one
// temporary name, and the caller decides when the file is put in place.
// The card hands over a few hundred frames at a time; they are gathered
// here and passed to libsndfile in blocks of kBlockFrames.
#pragma once

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emulator/gf1/audio_sink.h"

class WavWriter : public AudioSink {
 public:
  // 256 KiB of samples a block.
  static constexpr size_t kBlockFrames = 65536;

  // Writes the header; throws std::runtime_error with libsndfile's reason.
  explicit WavWriter(std::FILE* stream);
  // Finishes if Finish() was not called; errors are swallowed here.
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(const int16_t* interleavedStereo, size_t frames) override;
  // Completes the header; throws std::runtime_error if a write failed (the
  // stream's own error state tells why). Later calls do nothing.
  void Finish();

  // Frames passed to libsndfile (all of them once finished).
  size_t frames_written() const { return frames_written_; }

 private:
  // Hands the gathered frames to libsndfile.
  void WriteBlock();

  std::FILE* stream_;
  SNDFILE* file_ = nullptr;
  size_t frames_written_ = 0;
  bool write_failed_ = false;
  std::vector<int16_t> block_;  // interleaved frames not yet passed on
};
