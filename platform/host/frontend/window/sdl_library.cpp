// The SDL functions the window and the live sound use, through dlopen and
// dlsym. A function used anywhere in the front end must be listed here (the
// link fails otherwise, as the program does not link SDL).
#include "platform/host/frontend/window/sdl_library.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/host/frontend/window/server_watch.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

// Defines SDL's functions under their own names, so that the front end calls them as if SDL were
// linked, and forwards each to a pointer found with dlsym. This list is expanded twice, into the
// fields of Functions and into the lookups in Open; a name added here also needs its forwarder
// below. LoadSdl must have succeeded before a forwarder is called, as the pointers in g_sdl are
// null until then. Apart from the two thread functions, the forwarders go through Call, which
// tells the server watch whether the display or the sound is being called.
#define KV_SDL_FUNCTIONS(X) \
  X(SDL_GetError) \
  X(SDL_SetHint) \
  X(SDL_InitSubSystem) \
  X(SDL_QuitSubSystem) \
  X(SDL_WasInit) \
  X(SDL_Quit) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_CloseAudioDevice) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_CreateWindow) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_DestroyWindow) \
  X(SDL_PollEvent) \
  X(SDL_GetWindowFlags) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowTitle) \
  X(SDL_SetWindowIcon) \
  X(SDL_GetWindowSurface) \
  X(SDL_UpdateWindowSurface) \
  X(SDL_FillRect) \
  X(SDL_MapRGB) \
  X(SDL_LockSurface) \
  X(SDL_UnlockSurface) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_UpperBlit) \
  X(SDL_FreeSurface) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_GetWindowSize) \
  X(SDL_CreateThread) \
  X(SDL_DetachThread)

namespace {

struct Functions {
// The type comes from SDL's own declaration, so a forwarder passing the wrong arguments does not
// compile. The leading :: names the global function, not the field of the same name.
#define KV_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KV_SDL_FUNCTIONS(KV_SDL_POINTER)
#undef KV_SDL_POINTER
};

Functions g_sdl;
// Goes from false to true and is not set back here.
std::atomic<bool> g_keep_running{false};

constexpr char kDisplay[] = "display";
constexpr char kSound[] = "sound";

// A call into SDL, marked for the server watch.
template <typename Function, typename... Args>
auto Call(const char* server, Function function, Args... args) {
  // Lives until the call in the return statement is over, so the mark covers all of it, also when
  // the function returns void.
  const ServerCall call(server);
  return function(args...);
}

// Empty when SDL is ready, else why it is not.
std::string Open() {
  // RTLD_NOW makes a symbol that cannot be resolved fail here and not at some later call;
  // RTLD_LOCAL keeps SDL's names from serving libraries loaded afterwards.
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may return null, and a std::string must not be built from that, so the library's
    // name stands in.
    const char* error = dlerror();
    return std::string("SDL 2 could not be loaded: ") + (error != nullptr ? error : kSdlLibrary);
  }
  // Filled apart from g_sdl, so that a lookup failing halfway leaves no half-filled table behind.
  Functions found;
// The return leaves Open itself at the first missing name: without SDL_DetachThread the reason
// ends in "has no SDL_DetachThread".
#define KV_SDL_FIND(name) \
  found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (found.name == nullptr) { \
    dlclose(library); \
    return std::string("SDL 2 could not be loaded: ") + kSdlLibrary + " has no " + #name; \
  }
  KV_SDL_FUNCTIONS(KV_SDL_FIND)
#undef KV_SDL_FIND
  // Kept open for the rest of the process, as a linked library would be.
  g_sdl = found;
  StartServerWatch();
  return {};
}

}  // namespace

// LiveAudio::OpenWithin calls this when it gives up on an open whose thread may still be inside
// SDL; SdlMayQuit answers false from then on.
void KeepSdlRunning() { g_keep_running.store(true); }

bool SdlMayQuit() { return !g_keep_running.load(); }

bool LoadSdl(std::string* why) {
  // The static runs Open once, even if two threads arrive together, and keeps its result: a failed
  // load is not tried again, and later calls report the same reason. *why is left alone on
  // success.
  static const std::string failure = Open();
  if (!failure.empty()) *why = failure;
  return failure.empty();
}

extern "C" {

// SDL keeps the error text per thread, so it must be read on the thread where the call failed, as
// LiveAudio::Open does.
const char* SDL_GetError(void) { return Call(kDisplay, g_sdl.SDL_GetError); }
SDL_bool SDL_SetHint(const char* name, const char* value) {
  return Call(kDisplay, g_sdl.SDL_SetHint, name, value);
}
int SDL_InitSubSystem(Uint32 flags) {
  // Flags that name audio together with other subsystems count as a sound call.
  return Call((flags & SDL_INIT_AUDIO) != 0 ? kSound : kDisplay, g_sdl.SDL_InitSubSystem, flags);
}
void SDL_QuitSubSystem(Uint32 flags) {
  Call((flags & SDL_INIT_AUDIO) != 0 ? kSound : kDisplay, g_sdl.SDL_QuitSubSystem, flags);
}
Uint32 SDL_WasInit(Uint32 flags) { return Call(kDisplay, g_sdl.SDL_WasInit, flags); }
void SDL_Quit(void) { Call(kDisplay, g_sdl.SDL_Quit); }

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
  return Call(kSound, g_sdl.SDL_OpenAudioDevice, device, iscapture, desired, obtained,
              allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  // SDL takes the device's lock here, which it also holds around the callback. LiveAudio therefore
  // calls this outside its own mutex, which the callback needs.
  Call(kSound, g_sdl.SDL_PauseAudioDevice, dev, pause_on);
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { Call(kSound, g_sdl.SDL_CloseAudioDevice, dev); }

int SDL_GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect) {
  return Call(kDisplay, g_sdl.SDL_GetDisplayUsableBounds, displayIndex, rect);
}
int SDL_GetDesktopDisplayMode(int displayIndex, SDL_DisplayMode* mode) {
  return Call(kDisplay, g_sdl.SDL_GetDesktopDisplayMode, displayIndex, mode);
}
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  return Call(kDisplay, g_sdl.SDL_CreateWindow, title, x, y, w, h, flags);
}
void SDL_SetWindowMinimumSize(SDL_Window* window, int min_w, int min_h) {
  Call(kDisplay, g_sdl.SDL_SetWindowMinimumSize, window, min_w, min_h);
}
void SDL_DestroyWindow(SDL_Window* window) { Call(kDisplay, g_sdl.SDL_DestroyWindow, window); }
int SDL_PollEvent(SDL_Event* event) { return Call(kDisplay, g_sdl.SDL_PollEvent, event); }
Uint32 SDL_GetWindowFlags(SDL_Window* window) {
  return Call(kDisplay, g_sdl.SDL_GetWindowFlags, window);
}
int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) {
  return Call(kDisplay, g_sdl.SDL_SetWindowFullscreen, window, flags);
}
void SDL_SetWindowTitle(SDL_Window* window, const char* title) {
  Call(kDisplay, g_sdl.SDL_SetWindowTitle, window, title);
}
void SDL_SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
  Call(kDisplay, g_sdl.SDL_SetWindowIcon, window, icon);
}
SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  // The surface belongs to the window: it is not for SDL_FreeSurface, and must be fetched again
  // after a resize.
  return Call(kDisplay, g_sdl.SDL_GetWindowSurface, window);
}
int SDL_UpdateWindowSurface(SDL_Window* window) {
  return Call(kDisplay, g_sdl.SDL_UpdateWindowSurface, window);
}

int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 color) {
  return Call(kDisplay, g_sdl.SDL_FillRect, dst, rect, color);
}
Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
  return Call(kDisplay, g_sdl.SDL_MapRGB, format, r, g, b);
}
int SDL_LockSurface(SDL_Surface* surface) { return Call(kDisplay, g_sdl.SDL_LockSurface, surface); }
void SDL_UnlockSurface(SDL_Surface* surface) { Call(kDisplay, g_sdl.SDL_UnlockSurface, surface); }
SDL_Surface* SDL_CreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth,
                                                int pitch, Uint32 format) {
  // SDL does not copy the pixels, so they must outlive the surface.
  return Call(kDisplay, g_sdl.SDL_CreateRGBSurfaceWithFormatFrom, pixels, width, height, depth,
              pitch, format);
}
// SDL_BlitSurface is a macro for this name, so blits arrive here.
int SDL_UpperBlit(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  return Call(kDisplay, g_sdl.SDL_UpperBlit, src, srcrect, dst, dstrect);
}
void SDL_FreeSurface(SDL_Surface* surface) { Call(kDisplay, g_sdl.SDL_FreeSurface, surface); }
SDL_Thread* SDL_CreateThread(SDL_ThreadFunction fn, const char* name, void* data) {
  // No mark for the server watch: starting a thread asks neither server, and calls made on the new
  // thread mark themselves.
  return g_sdl.SDL_CreateThread(fn, name, data);
}
// The handle must not be used after this, as SDL frees it when the thread ends.
void SDL_DetachThread(SDL_Thread* thread) { g_sdl.SDL_DetachThread(thread); }
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  Call(kDisplay, g_sdl.SDL_GetWindowSize, window, w, h);
}
SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  return Call(kDisplay, g_sdl.SDL_GetWindowWMInfo, window, info);
}

}  // extern "C"
