// The keys held down on the X server as the show's window gets the focus,
// so that a key pressed before (Control and C held as the window opens)
// is not taken as pressed in the window: the server's autorepeat, and SDL
// as it learns of held modifiers, send such a key as if it were pressed
// now. A key counts again once it has been released. Only the keys the
// window acts on are looked at; on a display that is not X none is held.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <vector>

class HeldKeys {
 public:
  // Those held now on the server that shows window.
  static HeldKeys Now(SDL_Window* window);

  bool Holds(SDL_Keycode key) const;
  // Ctrl (either) is held since before the focus.
  bool HoldsCtrl() const { return Holds(SDLK_LCTRL) || Holds(SDLK_RCTRL); }
  bool HoldsAlt() const { return Holds(SDLK_LALT) || Holds(SDLK_RALT); }
  void Release(SDL_Keycode key);

 private:
  std::vector<SDL_Keycode> keys_;
};
