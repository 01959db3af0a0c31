// An 8-bit RGB picture in memory: what the renderer makes of the VGA state
// and what the window, the terminal view and the PNG files show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;

  bool operator==(const Rgb&) const = default;
};

class RgbImage {
 public:
  RgbImage() = default;
  // Black.
  RgbImage(int width, int height)
      : width_(width),
        height_(height),
        bytes_(static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return bytes_.empty(); }

  Rgb At(int x, int y) const {
    const uint8_t* p = &bytes_[Offset(x, y)];
    return Rgb{p[0], p[1], p[2]};
  }
  void Set(int x, int y, Rgb c) {
    uint8_t* p = &bytes_[Offset(x, y)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Rows top to bottom, 3 bytes a pixel, no padding.
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* Row(int y) const { return &bytes_[Offset(0, y)]; }
  size_t pitch() const { return static_cast<size_t>(width_) * 3; }

  bool operator==(const RgbImage&) const = default;

 private:
  size_t Offset(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3;
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> bytes_;
};
