// The WAV recorder: what was written reads back in the card's output format,
// destruction finishes the file too, and a failed write is reported.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/host/frontend/outputs/wav_writer.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory named after it, so tests with different names do not share
// files.
class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("card_wav_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run left, so ReadBack cannot pick up a stale file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::vector<int16_t> Ramp(size_t frames) {
    std::vector<int16_t> v(frames * 2);
    // Interleaved samples, two per frame. The size_t subtraction wraps for small i and the cast
    // brings it back: sample 0 is -20000, and the last of 3000 frames is 5999 * 7 - 20000 = 21993,
    // still within 16 bits.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i * 7 - 20000);
    return v;
  }
  // The frames of a WAV file, after checking its format.
  static std::vector<int16_t> ReadBack(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An unopenable file reads as no samples, which fails the caller's comparison with its
    // non-empty ramp.
    if (file == nullptr) return {};
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<int16_t> back(static_cast<size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(file, back.data(), info.frames), info.frames);
    sf_close(file);
    return back;
  }
  fs::path dir_;
};

TEST_F(WavWriterTest, WhatWasWrittenReadsBack) {
  const fs::path target = dir_ / "out.wav";
  const std::vector<int16_t> audio = Ramp(3000);
  std::FILE* stream = std::fopen(target.c_str(), "w+b");
  ASSERT_NE(stream, nullptr);
  {
    WavWriter writer(stream);
    writer.Write(audio.data(), 1000);
    // The pointer moves in samples but the count is in frames: 1000 frames written are 2000
    // samples.
    writer.Write(audio.data() + 2000, 2000);
    writer.Finish();
    EXPECT_EQ(writer.frames_written(), 3000u);
  }
  std::fclose(stream);
  EXPECT_EQ(ReadBack(target), audio);
}

TEST_F(WavWriterTest, DestructionFinishesToo) {
  const fs::path target = dir_ / "dropped.wav";
  const std::vector<int16_t> audio = Ramp(10);
  std::FILE* stream = std::fopen(target.c_str(), "w+b");
  ASSERT_NE(stream, nullptr);
  {
    // Without a Finish call, the destructor has to complete the file at the closing brace, while
    // the stream is still open.
    WavWriter writer(stream);
    writer.Write(audio.data(), 10);
  }
  std::fclose(stream);
  EXPECT_EQ(ReadBack(target), audio);
}

TEST_F(WavWriterTest, AFailedWriteIsReported) {
  // Every write to /dev/full fails with "No space left on device".
  std::FILE* stream = std::fopen("/dev/full", "w+b");
  ASSERT_NE(stream, nullptr);
  // Unbuffered, so these 400 bytes of samples reach the device instead of waiting in stdio's
  // buffer.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  const std::vector<int16_t> audio = Ramp(100);
  bool reported = false;
  try {
    WavWriter writer(stream);
    writer.Write(audio.data(), 100);
    writer.Finish();
  } catch (const std::runtime_error&) {
    reported = true;
  }
  std::fclose(stream);
  EXPECT_TRUE(reported);
}

}  // namespace
