// The show in a real window on a private X server: screenshots of the X
// screen at the greeting, the picture and the goodbye equal the renderer's
// image of the VGA at those moments scaled to the window (960x720, each
// output pixel (x, y) the source pixel (floor(x * SW / 960),
// floor(y * SH / 720))); closing the window or Ctrl-Q ends the run at once
// with nothing written; Ctrl-C is the PC's Ctrl-Break; Alt-Enter goes
// fullscreen and back; F12 saves what the window shows; a window of any
// size, however small or large, draws within itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "emulator/pc/run_program.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/vga_render.h"
#include "frontend/run_kvillerbo.h"
#include "support/program_state.h"
#include "x_display.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

// The VGA at the moments worth a screenshot, from a run in virtual time.
struct ShowMoments {
  VgaScreen greeting;  // the welcome lines, in the pause after them
  VgaScreen picture;   // the picture while the speech plays
  VgaScreen goodbye;   // the screen the show leaves
};

const ShowMoments& Moments() {
  static const ShowMoments moments = [] {
    ShowMoments m;
    EmulatedPc pc;
    PcHooks hooks;
    hooks.on_event = [&](const PcEvent& event) {
      if (event == PcEvent{pc_event::Wait{4000}}) m.greeting = pc.vga();
      if (event == PcEvent{pc_event::Wait{11000}}) m.picture = pc.vga();
    };
    const InstalledHooks installed(pc, std::move(hooks));
    ResetProgramState();
    const char* entries[] = {"ULTRASND=220,1,1,5,5", nullptr};
    SetProgramEnvironment(BuildEnvironmentBlock(entries));
    RunProgram(pc);
    m.goodbye = pc.vga();
    return m;
  }();
  return moments;
}

// What the window should show of a screen: at both cursor phases for text.
std::vector<RgbImage> Expected(const VgaScreen& vga, ImageSize size) {
  std::vector<RgbImage> images;
  for (bool cursor : {true, false}) {
    images.push_back(ScaleImage(RenderVga(vga, BlinkPhase{cursor, true}), size, Scaling::kNearest));
    if (!vga.text_mode()) break;
  }
  return images;
}

// How many pixels differ, or -1 for a different size.
long Differences(const RgbImage& a, const RgbImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.At(x, y) != b.At(x, y);
  }
  return n;
}

std::vector<std::string> ShowEnvironmentOn(const XDisplay& x) {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("DISPLAY=" + x.name());
  // No sound hardware here: SDL's dummy device plays in real time.
  env.push_back("SDL_AUDIODRIVER=dummy");
  // SDL's video start-up leaves an allocation of libdbus behind when there
  // is no session bus; the sanitizer build would count it as our leak.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// The show started in a folder of its own (for F12's files).
std::unique_ptr<Child> StartShow(const XDisplay& x, const ScratchFolder& folder,
                                 std::vector<std::string> args) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  args.insert(args.begin(), {"--display", "window"});
  auto child = std::make_unique<Child>(args, ShowEnvironmentOn(x));
  std::filesystem::current_path(previous);
  return child;
}

// Screenshots of the window's picture until one equals an expected image.
// Returns the name of the first match, or "" at the time limit. With hold,
// that process is stopped while each screenshot is taken and compared, and
// let run 200 ms between them: a screen it keeps up for a second of its
// running time (the last one) is then seen however slowly this test runs,
// and the limit counts only the time it was let run.
std::string WaitForPicture(const XDisplay& x,
                           const std::map<std::string, std::vector<RgbImage>>& wanted,
                           seconds limit, RgbImage* seen = nullptr, pid_t hold = 0) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    const std::optional<WindowGeometry> window = x.FindShowWindow();
    if (window) {
      const Clock::time_point held = Clock::now();
      if (hold != 0) kill(hold, SIGSTOP);
      const RgbImage screen = x.Screenshot();
      std::string match;
      for (const auto& [name, images] : wanted) {
        for (const RgbImage& image : images) {
          const int left = window->x + (window->width - image.width()) / 2;
          const int top = window->y + (window->height - image.height()) / 2;
          if (match.empty() &&
              Differences(Crop(screen, left, top, image.width(), image.height()), image) == 0) {
            if (seen != nullptr) *seen = image;
            match = name;
          }
        }
      }
      if (hold != 0) {
        kill(hold, SIGCONT);
        end += Clock::now() - held;
      }
      if (!match.empty()) return match;
    }
    std::this_thread::sleep_for(milliseconds(hold != 0 ? 200 : 20));
  }
  return "";
}

class WindowTest : public testing::Test {
 protected:
  // The moments are made before any show starts: on a busy machine making
  // them can outlast the screen a test then waits for.
  void SetUp() override { Moments(); }
  static constexpr ImageSize kWindow{960, 720};
};

TEST_F(WindowTest, ShowsTheGreetingThePictureAndTheGoodbyeExactlyAsTheRendererDrawsThem) {
  XDisplay x(false);
  ScratchFolder folder;
  const ShowMoments& m = Moments();
  auto show = StartShow(x, folder, {});
  const WindowGeometry window = x.WaitForShowWindow();
  EXPECT_EQ(window.width, 960);
  EXPECT_EQ(window.height, 720);
  EXPECT_EQ(window.title, "Kvillerbo nummer 1");

  EXPECT_EQ(WaitForPicture(x, {{"greeting", Expected(m.greeting, kWindow)}}, seconds(15)),
            "greeting");
  EXPECT_EQ(WaitForPicture(x, {{"picture", Expected(m.picture, kWindow)}}, seconds(15)), "picture");
  EXPECT_EQ(WaitForPicture(x, {{"goodbye", Expected(m.goodbye, kWindow)}}, seconds(20), nullptr,
                           show->pid()),
            "goodbye");
  const RunResult r = show->Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(WindowTest, AResizedWindowKeepsFourToThreeWithBlackBars) {
  XDisplay x(true);
  ScratchFolder folder;
  auto show = StartShow(x, folder, {"--scale", "1"});
  const WindowGeometry window = x.WaitForShowWindow();
  EXPECT_EQ(window.width, 320);
  EXPECT_EQ(window.height, 240);
  ASSERT_TRUE(x.ResizeShowWindow(1000, 600)) << "the window went away";
  RgbImage seen;
  EXPECT_EQ(WaitForPicture(x, {{"picture", Expected(Moments().picture, ImageSize{800, 600})}},
                           seconds(20), &seen),
            "picture");
  // The bars left and right of the 800x600 picture are black.
  const WindowGeometry resized = *x.FindShowWindow();
  ASSERT_EQ(resized.width, 1000);
  const RgbImage screen = x.Screenshot();
  for (int y = 0; y < 600; y += 37) {
    for (int bar_x : {0, 50, 99, 900, 950, 999}) {
      EXPECT_EQ(screen.At(resized.x + bar_x, resized.y + y), (Rgb{0, 0, 0})) << bar_x << "," << y;
    }
  }
  x.TypeIntoShowWindow("ctrl+q");
  EXPECT_EQ(show->Wait().exit_code, 255);
}

TEST_F(WindowTest, AWindowSmallerThanTheTextScreenShowsItAsTheRendererScalesItDown) {
  // 320x240 has fewer pixels than the text screen's 720x400 both ways: the
  // renderer averages the area each pixel covers, and the window shows that.
  XDisplay x(true);
  ScratchFolder folder;
  auto show = StartShow(x, folder, {"--scale", "1"});
  const WindowGeometry window = x.WaitForShowWindow();
  ASSERT_EQ(window.width, 320);
  ASSERT_EQ(window.height, 240);
  EXPECT_EQ(WaitForPicture(x, {{"greeting", Expected(Moments().greeting, ImageSize{320, 240})}},
                           seconds(15)),
            "greeting");
  x.TypeIntoShowWindow("ctrl+q");
  EXPECT_EQ(show->Wait().exit_code, 255);
}

TEST_F(WindowTest, AWindowOfAnySizeDrawsWithinItOrShowsNothingAndTheShowGoesOn) {
  // No window manager: the window takes any size it is given.
  XDisplay x(false);
  ScratchFolder folder;
  const ShowMoments& m = Moments();
  auto show = StartShow(x, folder, {"--wav", folder / "show.wav"});
  x.WaitForShowWindow();
  ASSERT_EQ(WaitForPicture(x, {{"greeting", Expected(m.greeting, kWindow)}}, seconds(15)),
            "greeting");
  const auto at = [&](ImageSize size) {
    return std::map<std::string, std::vector<RgbImage>>{{"greeting", Expected(m.greeting, size)},
                                                        {"picture", Expected(m.picture, size)}};
  };
  // Sizes too small for 4x3 (black only) and sizes just large enough (the
  // picture at 4x3 or 8x6, bars beside it), up to the largest window X
  // allows.
  const struct {
    ImageSize size;
    std::optional<ImageSize> picture;  // the picture it then shows
  } cases[] = {
      {{1, 1}, {}},
      {{3, 7000}, {}},
      {{7000, 2}, {}},
      {{2, 2}, {}},
      {{5, 4}, ImageSize{4, 3}},
      {{3, 3}, {}},
      {{9, 6}, ImageSize{8, 6}},
      {{32767, 32767}, {}},
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    x.ResizeShowWindow(c.size.width, c.size.height);
    if (c.picture) {
      EXPECT_NE(WaitForPicture(x, at(*c.picture), seconds(5)), "")
          << "the picture in a window of " << size;
    } else {
      // Time for a few frames at this size.
      std::this_thread::sleep_for(milliseconds(300));
    }
    if (!x.FindShowWindow()) {
      const RunResult r = show->Wait();
      FAIL() << "the window is gone at " << size << ": exit code " << r.exit_code << ", " << r.err;
    }
  }
  ASSERT_TRUE(x.ResizeShowWindow(960, 720)) << "the window went away";
  EXPECT_NE(
      WaitForPicture(
          x, {{"picture", Expected(m.picture, kWindow)}, {"goodbye", Expected(m.goodbye, kWindow)}},
          seconds(20), nullptr, show->pid()),
      "");
  const RunResult r = show->Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(folder.Files(), testing::ElementsAre("show.wav")) << "no temporary file left";
}

TEST_F(WindowTest, AnEightBitDisplayIsRefusedInOneLineAndSixteenBitsAreEnough) {
  ScratchFolder folder;
  {
    XDisplay x(false, 8);
    auto show = StartShow(x, folder, {"--fast", "--wav", folder / "show.wav"});
    const RunResult r = show->Wait();
    EXPECT_EQ(r.exit_code, 2);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("--display window: "));
    EXPECT_THAT(r.err, HasSubstr("the window needs 15 or more bits a pixel"));
    EXPECT_THAT(folder.Files(), testing::IsEmpty());
    EXPECT_FALSE(x.FindShowWindow()) << "no window was shown";
  }
  XDisplay x(false, 16);
  auto show = StartShow(x, folder, {"--audio", "none"});
  const WindowGeometry window = x.WaitForShowWindow();
  EXPECT_EQ(window.width, 960);
  kill(show->pid(), SIGTERM);
  const RunResult r = show->Wait();
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_EQ(r.err, "");
}

TEST_F(WindowTest, AScaleTooLargeForTheScreenOpensTheLargestThatFitsAndSaysSo) {
  const struct {
    const char* scale;
    ImageSize window;
    const char* err;
  } cases[] = {
      {"4", {1280, 960}, ""},
      {"9",
       {1280, 960},
       "kvillerbo: --scale 9: 2880x2160 does not fit the screen (1280x1024); the window opens at 1280x960\n"},
      {"5",
       {1280, 960},
       "kvillerbo: --scale 5: 1600x1200 does not fit the screen (1280x1024); the window opens at 1280x960\n"}};
  for (const auto& c : cases) {
    XDisplay x(false);
    ScratchFolder folder;
    auto show = StartShow(x, folder, {"--scale", c.scale, "--audio", "none"});
    const WindowGeometry window = x.WaitForShowWindow();
    EXPECT_EQ(window.width, c.window.width) << "--scale " << c.scale;
    EXPECT_EQ(window.height, c.window.height) << "--scale " << c.scale;
    EXPECT_EQ(
        WaitForPicture(x, {{"greeting", Expected(Moments().greeting, c.window)}}, seconds(15)),
        "greeting")
        << "--scale " << c.scale;
    kill(show->pid(), SIGTERM);
    const RunResult r = show->Wait();
    EXPECT_EQ(r.exit_code, 128 + SIGTERM);
    EXPECT_EQ(r.err, c.err);
  }
}

struct StopCase {
  const char* name;
  const char* keys;  // typed into the window; null: the window is closed
};

class StoppingTheRun : public WindowTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppingTheRun, EndsAtOnceWithExitCode255AndNoOutputFile) {
  const StopCase c = GetParam();
  XDisplay x(true);
  ScratchFolder folder;
  auto show = StartShow(x, folder, {"--wav", folder / "show.wav", "--png", folder / "show.png"});
  x.WaitForShowWindow();
  ASSERT_NE(WaitForPicture(x,
                           {{"greeting", Expected(Moments().greeting, kWindow)},
                            {"picture", Expected(Moments().picture, kWindow)}},
                           seconds(15)),
            "");
  if (c.keys != nullptr) {
    x.TypeIntoShowWindow(c.keys);
  } else {
    x.CloseShowWindow();
  }
  const RunResult r = show->Wait();
  // At once, in the show's own time however slow the machine: it never got
  // to its goodbye line.
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Hejr")));
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_THAT(r.out, testing::Not(HasSubstr("^C")));
  EXPECT_THAT(folder.Files(), testing::IsEmpty()) << "no output, whole or part";
}

INSTANTIATE_TEST_SUITE_P(Ways, StoppingTheRun,
                         testing::Values(StopCase{"closing_the_window", nullptr},
                                         StopCase{"ctrl_q", "ctrl+q"},
                                         StopCase{"ctrl_c_twice", "ctrl+c ctrl+c"},
                                         StopCase{"ctrl_break_twice", "ctrl+Pause ctrl+Pause"}),
                         [](const testing::TestParamInfo<StopCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(WindowTest, CtrlCIsTheCtrlBreakTheShowActsOnAfterItsNextLine) {
  XDisplay x(true);
  ScratchFolder folder;
  auto show = StartShow(x, folder, {});
  x.WaitForShowWindow();
  ASSERT_EQ(WaitForPicture(x, {{"greeting", Expected(Moments().greeting, kWindow)}}, seconds(15)),
            "greeting");
  x.TypeIntoShowWindow("ctrl+c");
  // The title says so while the break is pending.
  std::string title;
  for (int i = 0; i < 100 && title.find("Ctrl-Break") == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    if (auto w = x.FindShowWindow()) title = w->title;
  }
  EXPECT_EQ(title, "Ctrl-Break: the show stops after its next line; press again to stop now");
  const RunResult r = show->Wait();
  EXPECT_EQ(r.exit_code, 255) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "^C");
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Hejr"));
}

// A PNG file's pixels.
RgbImage ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  RgbImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  if (png_image_finish_read(&image, nullptr, out.data(), static_cast<png_int_32>(out.pitch()),
                            nullptr) == 0)
    return {};
  return out;
}

TEST_F(WindowTest, AltEnterGoesFullscreenAndBackAndF12SavesWhatTheWindowShows) {
  XDisplay x(true);
  ScratchFolder folder;
  { std::ofstream(folder / "kvillerbo-0001.png") << "someone else's"; }
  auto show = StartShow(x, folder, {});
  x.WaitForShowWindow();
  ASSERT_EQ(WaitForPicture(x, {{"picture", Expected(Moments().picture, kWindow)}}, seconds(20),
                           nullptr, show->pid()),
            "picture");

  x.TypeIntoShowWindow("alt+Return");
  const ImageSize full = LargestFourByThree(ImageSize{XDisplay::kWidth, XDisplay::kHeight});
  EXPECT_EQ(WaitForPicture(x, {{"fullscreen", Expected(Moments().picture, full)}}, seconds(5),
                           nullptr, show->pid()),
            "fullscreen");
  const WindowGeometry fullscreen = *x.FindShowWindow();
  EXPECT_EQ(fullscreen.width, XDisplay::kWidth);
  EXPECT_EQ(fullscreen.height, XDisplay::kHeight);

  x.TypeIntoShowWindow("F12");
  x.TypeIntoShowWindow("alt+Return");
  EXPECT_EQ(WaitForPicture(x, {{"window", Expected(Moments().picture, kWindow)}}, seconds(5),
                           nullptr, show->pid()),
            "window");
  const WindowGeometry back = *x.FindShowWindow();
  EXPECT_EQ(back.width, 960);
  EXPECT_EQ(back.height, 720);
  x.TypeIntoShowWindow("F11");
  EXPECT_EQ(WaitForPicture(x, {{"fullscreen", Expected(Moments().picture, full)}}, seconds(5),
                           nullptr, show->pid()),
            "fullscreen");

  x.TypeIntoShowWindow("ctrl+q");
  const RunResult r = show->Wait();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_THAT(r.err, HasSubstr("kvillerbo: screenshot kvillerbo-0002.png"));
  EXPECT_EQ(ReadFile(folder / "kvillerbo-0001.png"), "someone else's");
  const RgbImage saved = ReadPng(folder / "kvillerbo-0002.png");
  EXPECT_EQ(Differences(saved, Expected(Moments().picture, full).front()), 0)
      << "the fullscreen picture";
}

TEST_F(WindowTest, FullscreenStartsSo) {
  XDisplay x(true);
  ScratchFolder folder;
  // Smooth scaling: the picture's area differs from the nearest-neighbour one.
  const ImageSize full = LargestFourByThree(ImageSize{XDisplay::kWidth, XDisplay::kHeight});
  const RgbImage smooth =
      ScaleImage(RenderVga(Moments().picture, BlinkPhase{}), full, Scaling::kSmooth);
  auto show = StartShow(x, folder, {"--fullscreen", "--smooth"});
  x.WaitForShowWindow();
  std::optional<WindowGeometry> window;
  for (int i = 0; i < 100; ++i) {
    window = x.FindShowWindow();
    if (window && window->width == XDisplay::kWidth) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, XDisplay::kWidth);
  EXPECT_EQ(window->height, XDisplay::kHeight);
  EXPECT_EQ(WaitForPicture(x, {{"smooth", {smooth}}}, seconds(20), nullptr, show->pid()), "smooth");
  x.TypeIntoShowWindow("ctrl+q");
  EXPECT_EQ(show->Wait().exit_code, 255);
}

// The window carries the project's icon: X11's _NET_WM_ICON holds it at
// its size, pixel for pixel as the PNG file has it (as ARGB).
TEST_F(WindowTest, CarriesTheProjectsIcon) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, KV_ICON_PNG), 0) << KV_ICON_PNG;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(png.width * png.height);
  ASSERT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0);

  XDisplay x(true);
  ScratchFolder folder;
  auto show = StartShow(x, folder, {});
  x.WaitForShowWindow();
  const std::string found =
      Capture("env DISPLAY=" + x.name() + " xdotool search --class kvillerbo 2>/dev/null");
  std::vector<unsigned long> icon;
  for (size_t start = 0; start < found.size() && icon.empty();) {
    const size_t end = found.find('\n', start);
    const std::string id = found.substr(start, end - start);
    start = end == std::string::npos ? found.size() : end + 1;
    if (id.empty()) continue;
    const std::string property =
        Capture("xprop -display " + x.name() + " -id " + id +
                " -len 4000000 -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON");
    const size_t equals = property.find(" = ");
    if (equals == std::string::npos) continue;
    std::istringstream numbers(property.substr(equals + 3));
    for (std::string number; std::getline(numbers, number, ',');)
      icon.push_back(std::stoul(number));
  }
  x.TypeIntoShowWindow("ctrl+q");
  EXPECT_EQ(show->Wait().exit_code, 255);
  ASSERT_GE(icon.size(), 2u) << "no window of the show has _NET_WM_ICON";
  EXPECT_EQ(icon[0], png.width);
  EXPECT_EQ(icon[1], png.height);
  ASSERT_EQ(icon.size(), 2 + pixels.size());
  long differing = 0;
  for (size_t i = 0; i < pixels.size(); ++i) differing += icon[2 + i] != pixels[i];
  EXPECT_EQ(differing, 0) << "of " << pixels.size() << " pixels";
}

}  // namespace
