// SDL2 audio output.
#include "platform/host/frontend/live_audio.h"

#include <thread>

namespace {

constexpr Uint32 kBytesPerFrame = 4;  // two 16-bit channels

}  // namespace

std::unique_ptr<LiveAudio> LiveAudio::Open(std::string* why) {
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
