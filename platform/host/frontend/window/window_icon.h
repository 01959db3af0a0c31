// The window's icon: the project's icon (assets/kvillerbo-icon-256.png),
// embedded in the program when it is built, given to the window as the
// desktop shows it (on X11, _NET_WM_ICON).
#pragma once

#include <cstddef>

struct SDL_Window;

// The icon's PNG file, as embedded.
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

// Sets the icon of the window; a window without one is no fault, so a
// failure is silent.
void SetWindowIcon(SDL_Window* window);
