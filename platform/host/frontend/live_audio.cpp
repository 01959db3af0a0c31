// SDL2 audio output.
#include "platform/host/frontend/live_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr Uint32 kBytesPerFrame = 4;  // two 16-bit channels

// Sound libraries print their own complaints to stderr when there is no
// device; SDL's error string says it in one line, so they are kept quiet
// while the device is looked for.
class QuietStderr {
 public:
  // If stderr cannot be duplicated, nothing is redirected, since there would be no copy to restore
  // it from.
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<LiveAudio> LiveAudio::Open(std::string* why) {
  const QuietStderr quiet;
  // The front end routes the signals itself; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::unique_ptr<LiveAudio>(new LiveAudio(device));
}

LiveAudio::~LiveAudio() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void LiveAudio::Write(const int16_t* interleavedStereo, size_t frames) {
  SDL_QueueAudio(device_, interleavedStereo, static_cast<Uint32>(frames * kBytesPerFrame));
  if (!playing_ && SDL_GetQueuedAudioSize(device_) >= kRate * kBytesPerFrame * kCushion.count() / 1000) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

void LiveAudio::Silence() {
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
  playing_ = false;
}

void LiveAudio::Drain(std::chrono::milliseconds limit) {
  SDL_PauseAudioDevice(device_, 0);
  playing_ = true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (SDL_GetQueuedAudioSize(device_) > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
