// WAV recording of the card's output.
#include "platform/host/gf1/wav_writer.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

// Records 16-bit stereo into a ".part" file beside the target and renames it only when everything
// was written and closed, so a failed recording never replaces an existing target. A short write
// is only noted while recording; Finish reports it by throwing.
WavWriter::WavWriter(std::string path)
    : path_(std::move(path)), temporary_path_(path_ + ".part") {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(temporary_path_.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    throw std::runtime_error("cannot create " + temporary_path_ + ": " + sf_strerror(nullptr));
  }
}

WavWriter::~WavWriter() {
  try {
    Finish();
  } catch (const std::exception&) {
    // Nothing to report to from a destructor; the target is left untouched.
  }
}

void WavWriter::Write(const int16_t* interleavedStereo, size_t frames) {
  if (file_ == nullptr || frames == 0) return;
  const sf_count_t done = sf_writef_short(file_, interleavedStereo, static_cast<sf_count_t>(frames));
  if (done != static_cast<sf_count_t>(frames)) write_failed_ = true;
  // Counts the frames really taken, so after a short write it is less than what was asked for.
  frames_written_ += static_cast<size_t>(done);
}

void WavWriter::Finish() {
  if (file_ == nullptr) return;
  const int close_error = sf_close(file_);
  // Cleared before anything can throw, so the destructor's own Finish returns at once instead of
  // closing the handle twice.
  file_ = nullptr;
  if (write_failed_ || close_error != 0) {
    std::remove(temporary_path_.c_str());
    throw std::runtime_error("writing " + temporary_path_ + " failed");
  }
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_path_.c_str());
    throw std::runtime_error("cannot rename " + temporary_path_ + " to " + path_);
  }
}
