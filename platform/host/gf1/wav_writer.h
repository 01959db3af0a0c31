// An audio sink that records the card's output to a WAV file (44,100 Hz,
// 16-bit, stereo) through libsndfile. It writes to "<path>.part" and
// renames it to path on Finish() or destruction, so the target name only
// ever holds a complete file.
#pragma once

#include <sndfile.h>

#include <string>

#include "platform/host/gf1/audio_sink.h"

class WavWriter : public AudioSink {
 public:
  // Throws std::runtime_error naming the file and libsndfile's reason if
  // the temporary file cannot be created.
  explicit WavWriter(std::string path);
  // Finishes if Finish() was not called; errors are swallowed here.
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(const int16_t* interleavedStereo, size_t frames) override;
  // Closes the file and renames it into place; throws std::runtime_error if
  // a write or the rename failed. Later calls do nothing.
  void Finish();

  const std::string& path() const { return path_; }
  size_t frames_written() const { return frames_written_; }

 private:
  std::string path_;
  std::string temporary_path_;
  SNDFILE* file_ = nullptr;
  size_t frames_written_ = 0;
  bool write_failed_ = false;
};
