// WAV recording of the card's output, through libsndfile's virtual I/O.
#include "platform/host/frontend/outputs/wav_writer.h"

#include <stdexcept>

namespace {

// Records interleaved stereo samples by gathering them into blocks and passing each full block to
// libsndfile, which reaches the caller's stdio stream through the callbacks here. Finish passes on
// the last partial block and closes the libsndfile handle, but leaves the stream open. A short
// write is remembered and reported by Finish, not by Write.
std::FILE* Stream(void* user) { return static_cast<std::FILE*>(user); }

// Measures by seeking to the end, then goes back to the old position, so that libsndfile's next
// write lands where it expects.
sf_count_t StreamLength(void* user) {
  std::FILE* stream = Stream(user);
  const off_t at = ftello(stream);
  if (at < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(stream);
  fseeko(stream, at, SEEK_SET);
  return end;
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  if (fseeko(Stream(user), offset, whence) != 0) return -1;
  return ftello(Stream(user));
}

sf_count_t StreamRead(void* buffer, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fread(buffer, 1, static_cast<size_t>(count), Stream(user)));
}

sf_count_t StreamWrite(const void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fwrite(data, 1, static_cast<size_t>(count), Stream(user)));
}

sf_count_t StreamTell(void* user) { return ftello(Stream(user)); }

}  // namespace

WavWriter::WavWriter(std::FILE* stream) : stream_(stream) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  static SF_VIRTUAL_IO io = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
  file_ = sf_open_virtual(&io, SFM_WRITE, &info, stream_);
  if (file_ == nullptr)
    throw std::runtime_error(std::string("cannot start the WAV file: ") + sf_strerror(nullptr));
  // Room for 131,072 samples; Write empties the block as soon as it is full, so inserting never
  // reallocates.
  block_.reserve(kBlockFrames * 2);
}

WavWriter::~WavWriter() {
  try {
    Finish();
  } catch (const std::exception&) {
    // Nothing to report to from a destructor.
  }
}

void WavWriter::Write(const int16_t* interleavedStereo, size_t frames) {
  if (file_ == nullptr) return;
  while (frames > 0) {
    // With 65,000 frames gathered and 1,000 arriving, room is 536: those fill and pass on the
    // block, and the other 464 start the next.
    const size_t room = kBlockFrames - block_.size() / 2;
    const size_t take = frames < room ? frames : room;
    block_.insert(block_.end(), interleavedStereo, interleavedStereo + take * 2);
    interleavedStereo += take * 2;
    frames -= take;
    if (block_.size() == kBlockFrames * 2) WriteBlock();
  }
}

void WavWriter::WriteBlock() {
  if (block_.empty()) return;
  const sf_count_t frames = static_cast<sf_count_t>(block_.size() / 2);
  const sf_count_t done = sf_writef_short(file_, block_.data(), frames);
  if (done != frames) write_failed_ = true;
  frames_written_ += static_cast<size_t>(done);
  block_.clear();
}

void WavWriter::Finish() {
  if (file_ == nullptr) return;
  WriteBlock();
  const int close_error = sf_close(file_);
  // Cleared before the throw below, so that a later Finish, such as the destructor's, does not
  // close the handle twice.
  file_ = nullptr;
  if (write_failed_ || close_error != 0 || std::ferror(stream_) != 0) {
    throw std::runtime_error("writing the WAV file failed");
  }
}
