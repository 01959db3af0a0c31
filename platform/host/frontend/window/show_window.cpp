// The SDL window: drawing through the window's surface (the 4:3 picture is
// scaled here, so every pixel is the one the scaling rule picks) and its
// events.
#include "platform/host/frontend/window/show_window.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "emulator/clock.h"
#include "emulator/render/vga_render.h"
#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/screenshot_file.h"
#include "platform/host/frontend/signals/signal_routing.h"
#include "platform/host/frontend/window/sdl_library.h"
#include "platform/host/frontend/window/window_icon.h"
#include "platform/host/frontend/window/x_errors.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// What the environment says of one display variable: not set, empty, or
// named (then reachable or not).
struct DisplayVariable {
  bool usable = false;
  std::string problem;  // when not usable: "DISPLAY is empty"
};

DisplayVariable X11Display() {
  const char* value = std::getenv("DISPLAY");
  if (value == nullptr) return {false, "DISPLAY is not set"};
  if (value[0] == '\0') return {false, "DISPLAY is empty"};
  return {true, {}};
}

// The Wayland socket is looked for here, where libwayland would look (an
// absolute name, or one in XDG_RUNTIME_DIR), so that a missing one is told
// in these words and libwayland is never asked (it would print its own).
DisplayVariable WaylandDisplay() {
  const char* value = std::getenv("WAYLAND_DISPLAY");
  if (value == nullptr) return {false, "WAYLAND_DISPLAY is not set"};
  if (value[0] == '\0') return {false, "WAYLAND_DISPLAY is empty"};
  const std::string name = value;
  std::string socket = name;
  if (name[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
      return {false, "WAYLAND_DISPLAY is " + name +
                         ", but XDG_RUNTIME_DIR, the folder of its socket, is " +
                         (runtime == nullptr ? "not set" : "not an absolute path")};
    }
    socket = std::string(runtime) + "/" + name;
  }
  struct stat info {};
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return {false, "WAYLAND_DISPLAY is " + name + ", but there is no socket " + socket};
  }
  return {true, {}};
}

// Empty when the display's pixels can show the window, else why not: SDL
// draws nothing on a display of 8 bits a pixel (it knows no format for most
// of them, and none of its palettes reaches the display).
std::string DisplayDepthProblem() {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
  if (mode.format == SDL_PIXELFORMAT_UNKNOWN) {
    return "SDL knows no pixel format for this display (as for 8-bit displays); the window needs 15 or more "
           "bits a pixel";
  }
  const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (bits < 15 || SDL_ISPIXELFORMAT_INDEXED(mode.format)) {
    return "the display has " + std::to_string(bits) + " bits a pixel; the window needs 15 or more";
  }
  return {};
}

// SDL's video and, once nothing else of SDL is in use, the rest of it.
void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0 && SdlMayQuit()) SDL_Quit();
}

}  // namespace

bool DisplayAnnounced() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

std::unique_ptr<ShowWindow> ShowWindow::Open(const WindowOptions& options, std::string* why) {
  const DisplayVariable x11 = X11Display();
  const DisplayVariable wayland = WaylandDisplay();
  if (!x11.usable && !wayland.usable) {
    *why = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr
               ? "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
               : "no display (" + x11.problem + "; " + wayland.problem + ")";
    return nullptr;
  }
  std::string unloaded;
  if (!LoadSdl(&unloaded)) {
    *why = "no window could be opened (" + unloaded + ")";
    return nullptr;
  }
  // The front end handles the signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface is drawn in software: no GL context, which SDL
  // would otherwise make to show the surface through a texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only the displays announced and reachable, not SDL's fallbacks (the
  // console's, or none that draws nowhere), unless the user picked a driver.
  if (!Set("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (x11.usable) drivers = "x11";
    if (wayland.usable) drivers += drivers.empty() ? "wayland" : ",wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = std::string("no window could be opened (") + SDL_GetError() + ")";
    QuitVideo();
    return nullptr;
  }
  TakeOverXErrors();
  if (const std::string problem = DisplayDepthProblem(); !problem.empty()) {
    *why = problem;
    QuitVideo();
    return nullptr;
  }
  SDL_Rect usable{0, 0, 960, 720};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 960, 720};
  const ImageSize size = InitialWindowSize(ImageSize{usable.w, usable.h}, options.scale);
  if (options.scale > 0 && size.width < 320 * options.scale && !options.fullscreen) {
    std::fprintf(
        stderr,
        "kvillerbo: --scale %d: %dx%d does not fit the screen (%dx%d); the window opens at %dx%d\n",
        options.scale, 320 * options.scale, 240 * options.scale, usable.w, usable.h, size.width,
        size.height);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, flags);
  if (window == nullptr) {
    *why = SDL_GetError();
    QuitVideo();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 320, 240);
  SetWindowIcon(window);
  return std::unique_ptr<ShowWindow>(new ShowWindow(window, options));
}

ShowWindow::ShowWindow(SDL_Window* window, const WindowOptions& options)
    : window_(window), options_(options) {}

ShowWindow::~ShowWindow() {
  // A window that is gone is not destroyed again (the error would be
  // libX11's to report, as SDL gives its handlers back as its video ends):
  // the connection ends with the process.
  if (window_lost_) return;
  SDL_DestroyWindow(window_);
  QuitVideo();
}

void ShowWindow::Attach(EmulatedPc& pc) {
  pc_ = &pc;
  dirty_ = true;
  Draw();
}

PcHooks ShowWindow::Hooks() {
  PcHooks hooks;
  hooks.on_delay = [this](uint16_t) { Settle(); };
  hooks.on_wait_slice = [this] { Settle(); };
  hooks.on_screen_change = [this] { Changed(); };
  return hooks;
}

void ShowWindow::Changed() {
  dirty_ = true;
  const auto now = std::chrono::steady_clock::now();
  // A program busy with the screen makes no port accesses, which is when
  // the card renders; with drawing in between, the sound would lag.
  if (now - last_catch_up_ >= kCatchUpInterval) {
    if (Gf1Card* card = pc_->card()) card->CatchUp();
    last_catch_up_ = now;
  }
  if (now - last_frame_ >= kFrameInterval) {
    HandleEvents();
    Draw();
  }
}

void ShowWindow::Settle() {
  HandleEvents();
  UpdateTitle();
  Draw();
}

void ShowWindow::Linger(std::chrono::milliseconds limit, const StopAccount* stops) {
  lingering_ = true;
  const RealClock running(stops);
  const auto end = static_cast<uint64_t>(std::chrono::nanoseconds(limit).count());
  while (!linger_over_ && running.NowNs() < end) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lingering_ = false;
}

void ShowWindow::HandleEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        // Once the show has ended (the linger) it only ends the linger.
        if (!lingering_) RouteStop(255);
        linger_over_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (!lingering_) RouteStop(255);
          linger_over_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          focused_ = true;
          held_ = HeldKeys::Now(window_);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          focused_ = false;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          dirty_ = true;
        }
        break;
      case SDL_KEYDOWN: HandleKey(event.key); break;
      case SDL_KEYUP: held_.Release(event.key.keysym.sym); break;
      default: break;
    }
  }
  NoticeServerErrors();
}

void ShowWindow::NoticeServerErrors() {
  if (window_lost_) return;
  const std::string error = TakeXError();
  if (error.empty()) return;
  window_lost_ = true;
  linger_over_ = true;
  if (lingering_) return;
  std::fprintf(stderr, "kvillerbo: the window is gone (the X server reported %s); the run ends\n",
               error.c_str());
  RouteStop(1);
}

void ShowWindow::HandleKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  if (key.repeat != 0 || !focused_ || held_.Holds(code)) return;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0 && !held_.HoldsCtrl();
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0 && !held_.HoldsAlt();
  if (lingering_) {
    if (code == SDLK_ESCAPE || (ctrl && (code == SDLK_q || code == SDLK_c))) linger_over_ = true;
    return;
  }
  if ((ctrl && (code == SDLK_c || code == SDLK_PAUSE)) || code == SDLK_CANCEL) {
    RouteInterrupt();
    UpdateTitle();
  } else if (ctrl && code == SDLK_q) {
    RouteStop(255);
  } else if ((alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER)) || code == SDLK_F11) {
    ToggleFullscreen();
  } else if (code == SDLK_F12) {
    SaveScreenshot();
  }
}

void ShowWindow::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                    SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

void ShowWindow::UpdateTitle() {
  const bool pending = pc_ != nullptr && pc_->keyboard().BreakPending();
  if (pending == break_title_) return;
  SDL_SetWindowTitle(window_, pending ? kBreakTitle : kTitle);
  break_title_ = pending;
}

void ShowWindow::Draw() {
  if (pc_ == nullptr || window_lost_) return;
  // SDL sizes the window's surface in an int: a window whose 32-bit pixels
  // overflow it (X allows up to 32767x32767) gets none and is not drawn.
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (int64_t{width} * height * 4 > INT32_MAX) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  RgbImage source = RenderVga(pc_->vga(), BlinkPhaseAt(std::chrono::steady_clock::now() - start_));
  const ImageSize fit = LargestFourByThree(ImageSize{surface->w, surface->h});
  const bool resized = shown_.width() != fit.width || shown_.height() != fit.height;
  if (!dirty_ && !resized && source == source_) return;
  if (resized || source != source_) {
    // A window too small for even 4x3 shows nothing but black.
    shown_ = fit.width > 0 ? ScaleImage(source, fit, options_.scaling) : RgbImage();
    source_ = std::move(source);
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const SDL_PixelFormat& format = *surface->format;
  // The picture fits the surface, so both are 0 or more.
  const int left = (surface->w - fit.width) / 2;
  const int top = (surface->h - fit.height) / 2;
  if (shown_.empty()) {
    // Nothing but the black.
  } else if (format.BytesPerPixel == 4 && format.Rloss == 0 && format.Gloss == 0 &&
             format.Bloss == 0) {
    // The common case, 8 bits a channel in 32-bit pixels: copied here, as
    // SDL's general 24- to 32-bit blit takes several ms a frame.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (int y = 0; y < fit.height; ++y) {
      const uint8_t* from = shown_.Row(y);
      auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             static_cast<size_t>(top + y) *
                                                 static_cast<size_t>(surface->pitch)) +
                 left;
      for (int x = 0; x < fit.width; ++x, from += 3) {
        to[x] = (uint32_t{from[0]} << format.Rshift) | (uint32_t{from[1]} << format.Gshift) |
                (uint32_t{from[2]} << format.Bshift) | format.Amask;
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormatFrom(shown_.data(), shown_.width(), shown_.height(), 24,
                                           static_cast<int>(shown_.pitch()), SDL_PIXELFORMAT_RGB24);
    if (picture == nullptr) return;
    SDL_Rect where{left, top, fit.width, fit.height};
    SDL_BlitSurface(picture, nullptr, surface, &where);
    SDL_FreeSurface(picture);
  }
  SDL_UpdateWindowSurface(window_);
  NoticeServerErrors();
  dirty_ = false;
  last_frame_ = std::chrono::steady_clock::now();
}

void ShowWindow::SaveScreenshot() const {
  if (shown_.empty()) {
    std::fprintf(stderr,
                 "kvillerbo: F12: the window is too small to show the picture; no screenshot\n");
    return;
  }
  try {
    const std::string name = SaveNumberedScreenshot(shown_);
    std::fprintf(stderr, "kvillerbo: screenshot %s\n", name.c_str());
  } catch (const OutputError& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
  }
}
