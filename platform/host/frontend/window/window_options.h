// How the window starts: its size, fullscreen or not, and how the picture
// is scaled into it (the 4:3 PNG takes its size and scaling from here too).
#pragma once

#include "emulator/render/four_by_three.h"

struct WindowOptions {
  // 0: 960x720, or smaller to fit the screen.
  int scale = 0;
  bool fullscreen = false;
  Scaling scaling = Scaling::kNearest;
};
