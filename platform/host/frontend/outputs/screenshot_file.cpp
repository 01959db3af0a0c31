// The numbered screenshot files: the PNG is made once, then tried under one
// free number after another until a name takes it.
#include "platform/host/frontend/outputs/screenshot_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/png_images.h"

namespace {

std::string Name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "kvillerbo-%04d.png", number);
  return name;
}

// The first number from `from` on whose name is free (no file, no symlink),
// or kLastScreenshotNumber + 1.
int FreeNumber(int from) {
  for (int n = from; n <= kLastScreenshotNumber; ++n) {
    struct stat info {};
    if (lstat(Name(n).c_str(), &info) != 0) return n;
  }
  return kLastScreenshotNumber + 1;
}

// The picture as PNG bytes.
std::string EncodePng(const RgbImage& picture) {
  char* bytes = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) throw OutputError("F12: no memory for the screenshot");
  const bool written = WriteRgbPng(memory, picture);
  const bool closed = std::fclose(memory) == 0;
  const std::unique_ptr<char, decltype(&std::free)> owner(bytes, &std::free);
  if (!written || !closed) throw OutputError("F12: libpng failed");
  return std::string(bytes, size);
}

}  // namespace

std::string SaveNumberedScreenshot(const RgbImage& picture) {
  const std::string png = EncodePng(picture);
  for (int n = FreeNumber(1); n <= kLastScreenshotNumber; n = FreeNumber(n + 1)) {
    const std::string name = Name(n);
    OutputSet set([] { return false; });
    // Put in place only while the name is still free.
    set.NeverReplace();
    OutputFile* file = set.Add("F12", name);
    std::fwrite(png.data(), 1, png.size(), file->stream());
    set.Finish();
    try {
      set.Rename();
      return name;
    } catch (const OutputError&) {
      // Taken since it was found free (by another window): the next one.
      struct stat info {};
      if (lstat(name.c_str(), &info) != 0) throw;
    }
  }
  throw OutputError("F12: " + Name(1) + " .. " + Name(kLastScreenshotNumber) +
                    " all exist; no screenshot");
}
