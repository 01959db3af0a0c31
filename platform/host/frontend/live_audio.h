// The card's output played live on the default audio device through SDL's
// audio queue. Playback starts once a short cushion is queued, so the
// emulated clock's small jitter does not starve the device.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/host/gf1/audio_sink.h"

class LiveAudio : public AudioSink {
 public:
  static constexpr int kRate = 44100;
  static constexpr std::chrono::milliseconds kCushion{100};

  // The default device, or nullptr with the reason in *why.
  static std::unique_ptr<LiveAudio> Open(std::string* why);
  ~LiveAudio() override;
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

  void Write(const int16_t* interleavedStereo, size_t frames) override;
  // Stops at once, dropping what is queued.
  void Silence();
  // Lets what is queued play out, waiting at most the limit.
  void Drain(std::chrono::milliseconds limit);

 private:
  explicit LiveAudio(SDL_AudioDeviceID device) : device_(device) {}

  SDL_AudioDeviceID device_;
  bool playing_ = false;
};
