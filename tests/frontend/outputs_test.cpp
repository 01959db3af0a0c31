// One whole run of kvillerbo in virtual time with every output, read back:
// the console lines on stdout, the text screen, the picture as a PNG, the
// trace and the WAV recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>

#include "run_kvillerbo.h"

namespace {

using testing::ElementsAre;

// Every test in this suite reads the outcome of one shared run, so a test must leave the files in
// folder_ and the contents of result_ as it found them, or the tests after it see something else.
class WholeRun : public testing::Test {
 protected:
  // The folder has to exist first, because the arguments of the run name files inside it.
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    result_ = new RunResult(
        RunKvillerbo({"--fast", "--wav", *folder_ / "w.wav", "--png", *folder_ / "p.png",
                      "--screen", *folder_ / "s.txt", "--trace", *folder_ / "t.txt"}));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete folder_;
  }
  // Static because gtest builds a new fixture object for each test, while the run has to outlive
  // them all.
  static ScratchFolder* folder_;
  static RunResult* result_;
};

ScratchFolder* WholeRun::folder_ = nullptr;
RunResult* WholeRun::result_ = nullptr;

// The blanks at both ends are part of the text: stdout and the trace must show them, while the
// screen file drops the trailing one.
const char kWelcome[] = " Välkomna ska ni vara till Kvillerbo nummer 1! ";
const char kIntro[] = " Idag ska vi träffa en som är ny i klassen. ";
const char kGoodbye[] = " Det var allt för idag. Vi ses snart igen kanske. Hejrå! ";

// Cuts trailing blanks only; a leading one stays. For a string of nothing but blanks the search
// gives npos, and npos + 1 wraps to 0, so the whole string is erased.
std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

TEST_F(WholeRun, ExitsWithZeroPrintingTheConsoleLinesAndNothingElse) {
  EXPECT_EQ(result_->exit_code, 0);
  EXPECT_THAT(result_->OutLines(), ElementsAre("", kWelcome, kIntro, kGoodbye, ""));
  EXPECT_EQ(result_->err, "");
  // Only the finished files: no temporary names left.
  EXPECT_THAT(folder_->Files(), testing::UnorderedElementsAre("w.wav", "p.png", "s.txt", "t.txt"));
}

TEST_F(WholeRun, ScreenFileHoldsTheGoodbyeScreenAndTheCursor) {
  const std::vector<std::string> lines = RunResult::Split(ReadFile(*folder_ / "s.txt"));
  // 25 text rows and one line for the cursor.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], Trimmed(kGoodbye));
  for (size_t i = 1; i < 25; ++i) EXPECT_EQ(lines[i], "") << "line " << i;
  EXPECT_EQ(lines[25], "cursor 2 0");
}

// The PNG read back through libpng.
struct PngImage {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  // -1 is no PNG colour type, whereas 0 would mean greyscale, so an image that was never read
  // cannot pass for a valid one.
  int colour_type = -1;
  int bit_depth = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;
};

// Returns an image of width 0 when the file cannot be opened or libpng reports an error, so the
// caller's size check fails before any pixel is looked up.
PngImage ReadPng(const std::string& path) {
  PngImage image;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value. The half-filled image is
  // dropped and a fresh empty one returned.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngImage{};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.colour_type = png_get_color_type(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  // The table belongs to libpng's structures, so it is copied before they are destroyed.
  if (png_get_PLTE(png, info, &palette, &entries) != 0)
    image.palette.assign(palette, palette + entries);
  // One byte a pixel, as 8-bit palette indices need: row y starts at y * width.
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (png_uint_32 y = 0; y < image.height; ++y)
    png_read_row(png, image.pixels.data() + y * image.width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

TEST_F(WholeRun, PngIsTheIndexedPictureWithItsOwnColourTable) {
  const PngImage image = ReadPng(*folder_ / "p.png");
  ASSERT_EQ(image.width, 320u);
  ASSERT_EQ(image.height, 200u);
  EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(image.bit_depth, 8);
  ASSERT_EQ(image.palette.size(), 256u);

  // The picture file: "RIX3", sizes, two bytes, 768 bytes of 6-bit colours,
  // then 142-pixel rows shown from screen column 76, line 24.
  const std::string rix = ReadFile(KV_ASSETS_DIR "/picture.rix");
  // 778 is the 10 bytes of header plus the 768 of colours, so it is the offset of the first pixel.
  ASSERT_GT(rix.size(), 778u);
  for (size_t i = 0; i < 256; ++i) {
    // Stretches 0..63 to 0..255 with rounding: 63 gives 255 and 32 gives 130 (129.52), where a
    // shift by two would give 252 and 128.
    const auto scaled = [&](size_t k) {
      const auto v = static_cast<unsigned>(static_cast<uint8_t>(rix[10 + 3 * i + k]));
      return static_cast<png_byte>(std::lround(v * 255.0 / 63.0));
    };
    ASSERT_EQ(image.palette[i].red, scaled(0)) << "entry " << i;
    ASSERT_EQ(image.palette[i].green, scaled(1)) << "entry " << i;
    ASSERT_EQ(image.palette[i].blue, scaled(2)) << "entry " << i;
  }
  const auto pixel = [&](int x, int y) { return image.pixels[static_cast<size_t>(y * 320 + x)]; };
  EXPECT_EQ(pixel(0, 0), 255) << "the ground colour";
  EXPECT_EQ(pixel(319, 199), 255);
  // Column 75 is the last one left of the picture, so a picture placed one column too far left
  // shows up here.
  EXPECT_EQ(pixel(75, 100), 255);
  for (int y = 0; y < 176; ++y) {
    for (int x = 0; x < 142; ++x) {
      ASSERT_EQ(pixel(76 + x, 24 + y),
                static_cast<uint8_t>(rix[static_cast<size_t>(778 + y * 142 + x)]))
          << x << "," << y;
    }
  }
}

TEST_F(WholeRun, TraceHoldsPortLinesAndTheShowsEventsInOrder) {
  std::ifstream in(*folder_ / "t.txt");
  const std::regex port_line(
      "(out8|in8) 0x[0-9a-f]{4} 0x[0-9a-f]{2}|(out16|in16) 0x[0-9a-f]{4} 0x[0-9a-f]{4}");
  std::vector<std::string> events;
  size_t ports = 0;
  size_t ports_before_picture = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# ", 0) == 0) {
      events.push_back(line.substr(2));
      // Keeps the count so far, which splits the port accesses into those before the picture mode
      // and those after it.
      if (line == "# video-mode 0x13") ports_before_picture = ports;
    } else {
      ASSERT_TRUE(std::regex_match(line, port_line)) << line;
      ++ports;
    }
  }
  // The five "line" events match the five stdout lines in text and order, and the two waits add up
  // to the 15 s of the recording.
  EXPECT_THAT(events, ElementsAre("clear", "line ", std::string("line ") + kWelcome,
                                  std::string("line ") + kIntro, "wait 4000", "video-mode 0x13",
                                  "wait 11000", "text-mode 3", std::string("line ") + kGoodbye,
                                  "line ", "exit 0"));
  // The speech went into card memory before the picture: a port access a byte at least.
  EXPECT_GT(ports_before_picture, 232216u);
  EXPECT_GT(ports, ports_before_picture + 768) << "the colour table after the mode change";
}

TEST_F(WholeRun, WavIsTheWholeRunAt44100HzStereoWithTheSpeechAfterTheGreeting) {
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open((*folder_ / "w.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // 4 s greeting and 11 s picture; the upload takes no emulated time.
  EXPECT_NEAR(static_cast<double>(info.frames), 15.0 * 44100, 100);
  std::vector<short> samples(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);

  // Root mean square over both channels together. Times become frames first and are then doubled,
  // so a window starts on a left sample: 4.5 s is frame 198450, index 396900. A window must end
  // within the recording.
  const auto rms = [&](double from_s, double to_s) {
    double sum = 0;
    const auto first = static_cast<size_t>(from_s * 44100) * 2;
    const auto last = static_cast<size_t>(to_s * 44100) * 2;
    for (size_t i = first; i < last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(last - first));
  };
  EXPECT_LT(rms(0.0, 3.9), 1.0) << "the card is quiet during the greeting";
  // The speech runs from about 4 s to 14.37 s; this window lies well inside it, and the next one
  // starts after its end.
  EXPECT_GT(rms(4.5, 14.0), 100.0) << "the speech plays with the picture";
  EXPECT_LT(rms(14.7, 14.95), 1.0) << "the speech (10.37 s) is over before the card is silenced";
}

}  // namespace
