// The WAV recorder: a complete file appears under the target name only when
// finished, in the card's output format, and a file it cannot create is
// reported.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/host/gf1/wav_writer.h"

namespace {

namespace fs = std::filesystem;

// Writes known samples through the recorder into a directory made for each test, then looks at
// which file names exist and reads the result back with libsndfile. The data sits under the target
// name plus ".part" until Finish or the destructor completes it, and the tests check both endings
// as well as a failure to open.
class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests running side by side do not share files.
    dir_ = fs::temp_directory_path() /
           ("card_wav_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers from an interrupted run would upset the checks on which files exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::vector<int16_t> Ramp(size_t frames) {
    std::vector<int16_t> v(frames * 2);
    // Neighbouring values differ by 7, so a lost, repeated or swapped sample shows. Up to 3769
    // frames fit before the values pass 32767 and wrap.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i * 7 - 20000);
    return v;
  }
  fs::path dir_;
};

TEST_F(WavWriterTest, AppearsWhenFinishedWithWhatWasWritten) {
  const fs::path target = dir_ / "out.wav";
  const std::vector<int16_t> audio = Ramp(3000);
  {
    WavWriter writer(target.string());
    writer.Write(audio.data(), 1000);
    // The pointer counts single samples and the length counts frames: 1000 stereo frames are 2000
    // values.
    writer.Write(audio.data() + 2000, 2000);
    EXPECT_FALSE(fs::exists(target));  // half-written: only the temporary name
    writer.Finish();
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(info.frames, 3000);
  std::vector<int16_t> back(audio.size());
  EXPECT_EQ(sf_readf_short(file, back.data(), 3000), 3000);
  sf_close(file);
  EXPECT_EQ(back, audio);
}

TEST_F(WavWriterTest, DestructionFinishesToo) {
  const fs::path target = dir_ / "dropped.wav";
  {
    WavWriter writer(target.string());
    const std::vector<int16_t> audio = Ramp(10);
    writer.Write(audio.data(), 10);
  }
  // Finish was not called; leaving the block destroyed the writer, and that alone gave the file
  // its final name.
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

TEST_F(WavWriterTest, ThrowsNamingAFileItCannotCreate) {
  const fs::path target = dir_ / "no" / "such" / "dir.wav";
  try {
    WavWriter writer(target.string());
    FAIL() << "opened a file in a missing directory";
  } catch (const std::runtime_error& e) {
    // The file opened first is the temporary one, so its name is what the error carries.
    EXPECT_NE(std::string(e.what()).find("dir.wav.part"), std::string::npos) << e.what();
  }
}

}  // namespace
