// The card's output played live on the default audio device. The frames
// wait in a short queue that SDL's audio callback takes from; playback
// starts once the cushion is queued, so the emulated clock's small jitter
// does not starve the device, and the queue is kept short: if the device
// runs slower than the emulated clock, the oldest frames are dropped down to
// halfway between the cushion and the most, so the sound stays within
// ~100 ms of the picture.
//
// With KVILLERBO_AUDIO_STATS set, one line on stderr at the end says how
// late the frames reached the device (from the moment of emulated time
// they belong to, which a card write at that moment changes, to the
// callback that hands them to SDL), how often the device found the queue
// empty while playing (underruns), and how many frames were dropped.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/gf1/audio_sink.h"

class LiveAudio : public AudioSink {
 public:
  static constexpr int kRate = 44100;
  static constexpr std::chrono::milliseconds kCushion{30};
  static constexpr std::chrono::milliseconds kMostQueued{60};
  // 10 ms a device buffer.
  static constexpr int kDeviceFrames = 441;

  struct Stats {
    uint64_t buffers = 0;  // callbacks while playing
    uint64_t underruns = 0;
    uint64_t dropped_frames = 0;
    double max_latency_ms = 0;
    double mean_latency_ms = 0;
  };

  // How long the sound server may take to open the device.
  static constexpr std::chrono::seconds kOpenLimit{5};

  // The default device, or nullptr with the reason in *why.
  static std::unique_ptr<LiveAudio> Open(std::string* why);
  // The same, opened on a thread of its own: nullptr when it has not opened
  // within the limit (the reason in *why) or stopping() said yes while it
  // was waited for. An open given up on is left to end by itself (the
  // device it may open is left open, and SDL is not quit at the end).
  static std::unique_ptr<LiveAudio> OpenWithin(std::chrono::milliseconds limit,
                                               const std::function<bool()>& stopping,
                                               std::string* why);
  ~LiveAudio() override;
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

  void Write(const int16_t* interleavedStereo, size_t frames) override;
  // Stops at once, dropping what is queued.
  void Silence();
  // Lets what is queued play out, waiting at most the limit.
  void Drain(std::chrono::milliseconds limit);

  Stats stats();

 private:
  explicit LiveAudio(SDL_AudioDeviceID device) : device_(device) {}
  // OpenWithin's thread: data is the open's shared state.
  static int SDLCALL OpenOnThread(void* data);
  static void Callback(void* self, Uint8* stream, int bytes);
  void Fill(int16_t* out, size_t frames);

  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;
  // Interleaved samples not yet taken by the device.
  std::deque<int16_t> queue_;
  // The index of the frame at the queue's front (frames written before it,
  // played or dropped).
  uint64_t front_frame_ = 0;
  bool playing_ = false;
  bool draining_ = false;
  // Moments in ms since the epoch. Frame 0 belongs to the origin: the
  // earliest moment consistent with every write (the card renders up to
  // the emulated now, so a write right after a port access has no lag).
  std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  double origin_ms_ = 1e300;
  // Latencies as measured from the epoch (the origin is subtracted at the end).
  double latest_ms_ = -1e300;
  Stats stats_;
  double latency_sum_ms_ = 0;
  uint64_t latency_samples_ = 0;
};
