// F12's numbered screenshots without a window: several processes saving
// into one folder at once each get the next free number, none is lost and
// none replaces a file; every number taken is a refusal in one message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "frontend/run_kvillerbo.h"
#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/screenshot_file.h"

namespace {

// A picture of one colour, telling whose it is.
RgbImage Uniform(uint8_t shade) {
  RgbImage image(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) image.Set(x, y, Rgb{shade, 0, static_cast<uint8_t>(255 - shade)});
  }
  return image;
}

// The PNG's top-left pixel's red, or -1 when it is not a 64x48 PNG.
int ShadeOf(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return -1;
  image.format = PNG_FORMAT_RGB;
  if (image.width != 64 || image.height != 48) return -1;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return -1;
  return pixels[0];
}

// Runs body in the folder, in a child process; its exit code.
template <typename Body>
pid_t InFolder(const ScratchFolder& folder, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.path().c_str()) != 0) _exit(100);
    _exit(body());
  }
  return pid;
}

// Its exit code, or -1 if it was killed; a process still running after
// kRunLimit is killed and an error says so.
int ExitCode(pid_t pid) {
  int status = -1;  // left so if it cannot be waited for
  if (!ReapBefore(pid, std::chrono::steady_clock::now() + kRunLimit, &status)) {
    kill(pid, SIGKILL);
    ReapBefore(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status);
    throw std::runtime_error("a saving process did not end within " +
                             std::to_string(kRunLimit.count()) + " s");
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NumberedScreenshots, ProcessesSavingAtOnceEachTakeTheNextFreeNumber) {
  constexpr int kProcesses = 4;
  constexpr int kEach = 25;
  ScratchFolder folder;
  { std::ofstream(folder / "kvillerbo-0002.png") << "someone else's"; }
  std::filesystem::create_symlink(folder / "elsewhere.png", folder / "kvillerbo-0005.png");
  std::vector<pid_t> savers;
  for (int p = 0; p < kProcesses; ++p) {
    savers.push_back(InFolder(folder, [p] {
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        try {
          SaveNumberedScreenshot(Uniform(static_cast<uint8_t>(p * 60)));
        } catch (const OutputError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          ++failed;
        }
      }
      return failed;
    }));
  }
  for (pid_t pid : savers) EXPECT_EQ(ExitCode(pid), 0) << "screenshots that failed";

  EXPECT_EQ(ReadFile(folder / "kvillerbo-0002.png"), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "kvillerbo-0005.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.png"))
      << "a symlink's name is taken, not followed";
  std::map<int, int> per_shade;
  std::set<std::string> names;
  for (const std::string& name : folder.Files()) names.insert(name);
  for (int n = 1; n <= kProcesses * kEach + 2; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kvillerbo-%04d.png", n);
    ASSERT_EQ(names.count(name), 1u) << name << ": the numbers are taken without a gap";
    if (n != 2 && n != 5) ++per_shade[ShadeOf(folder / name)];
  }
  EXPECT_EQ(names.size(), size_t{kProcesses * kEach + 2}) << "nothing else, no temporary file";
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(per_shade[p * 60], kEach) << "process " << p;
}

TEST(NumberedScreenshots, EveryNumberTakenIsRefusedWithNothingWritten) {
  ScratchFolder folder;
  for (int n = 1; n <= kLastScreenshotNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kvillerbo-%04d.png", n);
    std::ofstream(folder / name).put('x');
  }
  const pid_t saver = InFolder(folder, [] {
    try {
      SaveNumberedScreenshot(Uniform(1));
    } catch (const OutputError& e) {
      return std::string(e.what()) ==
                     "F12: kvillerbo-0001.png .. kvillerbo-9999.png all exist; no screenshot"
                 ? 0
                 : 2;
    }
    return 1;
  });
  EXPECT_EQ(ExitCode(saver), 0) << "1: saved anyway; 2: another message";
  EXPECT_EQ(folder.Files().size(), size_t{kLastScreenshotNumber});
}

}  // namespace
