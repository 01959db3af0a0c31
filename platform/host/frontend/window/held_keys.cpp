// XQueryKeymap on SDL's own connection to the X server.
#include "platform/host/frontend/window/held_keys.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>

#include "platform/host/frontend/window/server_watch.h"

namespace {

// The keys the window acts on, with their X keysyms.
struct WatchedKey {
  SDL_Keycode key;
  KeySym keysym;
};

constexpr WatchedKey kWatched[] = {
    {SDLK_c, 0x63},        {SDLK_q, 0x71},          {SDLK_PAUSE, 0xff13}, {SDLK_CANCEL, 0xff69},
    {SDLK_RETURN, 0xff0d}, {SDLK_KP_ENTER, 0xff8d}, {SDLK_F11, 0xffc8},   {SDLK_F12, 0xffc9},
    {SDLK_ESCAPE, 0xff1b}, {SDLK_LCTRL, 0xffe3},    {SDLK_RCTRL, 0xffe4}, {SDLK_LALT, 0xffe9},
    {SDLK_RALT, 0xffea},
};

using QueryKeymap = int (*)(Display*, char[32]);
using KeysymToKeycode = KeyCode (*)(Display*, KeySym);

}  // namespace

HeldKeys HeldKeys::Now(SDL_Window* window) {
  HeldKeys held;
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of info the caller was built with, so it must be
  // set before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return held;
  // RTLD_NOLOAD finds the library only if it is already in the process, so nothing new is loaded
  // here; without it the result stays empty.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return held;
  const auto query = reinterpret_cast<QueryKeymap>(dlsym(library, "XQueryKeymap"));
  const auto keycode_of = reinterpret_cast<KeysymToKeycode>(dlsym(library, "XKeysymToKeycode"));
  char keymap[32] = {};
  bool queried = false;
  if (query != nullptr && keycode_of != nullptr) {
    const ServerCall call("display");
    queried = query(info.info.x11.display, keymap) != 0;
  }
  if (queried) {
    for (const WatchedKey& watched : kWatched) {
      const KeyCode code = keycode_of(info.info.x11.display, watched.keysym);
      // The keymap has one bit per keycode: code 38 is bit 6 of byte 4. Code 0 means that no key
      // carries the keysym, so it is skipped.
      if (code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0)
        held.keys_.push_back(watched.key);
    }
  }
  // Gives back only the reference dlopen added above.
  dlclose(library);
  return held;
}

bool HeldKeys::Holds(SDL_Keycode key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void HeldKeys::Release(SDL_Keycode key) {
  // A key that is not in the list leaves it unchanged.
  keys_.erase(std::remove(keys_.begin(), keys_.end(), key), keys_.end());
}
