// F12's screenshots: kvillerbo-0001.png, -0002, ... in the current folder,
// each put in place under the first number still free at that moment, never
// over a file, also when another window is saving into the same folder.
#pragma once

#include <string>

#include "emulator/render/rgb_image.h"

inline constexpr int kLastScreenshotNumber = 9999;

// Saves the picture as a PNG under the first free number and returns the
// file's name; throws OutputError (also when every number is taken).
std::string SaveNumberedScreenshot(const RgbImage& picture);
