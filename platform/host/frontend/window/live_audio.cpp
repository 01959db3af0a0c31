// SDL2 audio output through a callback.
#include "platform/host/frontend/window/live_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/host/frontend/signals/signal_routing.h"
#include "platform/host/frontend/window/sdl_library.h"

namespace {

constexpr size_t kChannels = 2;

size_t FramesIn(std::chrono::milliseconds time) {
  return static_cast<size_t>(LiveAudio::kRate * time.count() / 1000);
}

double FramesToMs(uint64_t frames) {
  return static_cast<double>(frames) * 1000.0 / LiveAudio::kRate;
}

double MillisecondsSince(std::chrono::steady_clock::time_point epoch,
                         std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - epoch).count();
}

// Sound libraries print their own complaints to stderr when there is no
// device; SDL's error string says it in one line, so they are kept quiet
// while the device is looked for.
// (One open at a time: stderr as it was is kept here, so that an open
// given up on gives stderr back at once.)
std::atomic<int> g_saved_stderr{-1};

class QuietStderr {
 public:
  QuietStderr() {
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    g_saved_stderr.store(saved);
  }
  ~QuietStderr() {
    const int saved = g_saved_stderr.exchange(-1);
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // stderr back, while the open goes on.
  static void GiveBack() {
    const int saved = g_saved_stderr.exchange(-1);
    if (saved >= 0) dup2(saved, STDERR_FILENO);
  }
};

// An open on its own thread, and what it came to.
struct PendingOpen {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool given_up = false;
  std::unique_ptr<LiveAudio> live;
  std::string why;
};

}  // namespace

int LiveAudio::OpenOnThread(void* data) {
  const std::unique_ptr<std::shared_ptr<PendingOpen>> held(
      static_cast<std::shared_ptr<PendingOpen>*>(data));
  PendingOpen& pending = **held;
  std::string reason;
  std::unique_ptr<LiveAudio> live = Open(&reason);
  const std::lock_guard<std::mutex> lock(pending.mutex);
  if (pending.given_up) {
    // Closing it would meet the program's own SDL calls; it ends with the
    // process.
    static_cast<void>(live.release());
    return 0;
  }
  pending.live = std::move(live);
  pending.why = reason;
  pending.done = true;
  pending.done_changed.notify_all();
  return 0;
}

std::unique_ptr<LiveAudio> LiveAudio::Open(std::string* why) {
  if (!LoadSdl(why)) return nullptr;
  const QuietStderr quiet;
  // The front end routes the signals itself; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<LiveAudio> live(new LiveAudio(0));
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kDeviceFrames;
  want.callback = Callback;
  want.userdata = live.get();
  SDL_AudioSpec have{};
  live->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (live->device_ == 0) {
    *why = SDL_GetError();
    live.reset();
    return nullptr;
  }
  return live;
}

std::unique_ptr<LiveAudio> LiveAudio::OpenWithin(std::chrono::milliseconds limit,
                                                 const std::function<bool()>& stopping,
                                                 std::string* why) {
  if (!LoadSdl(why)) return nullptr;
  auto pending = std::make_shared<PendingOpen>();
  {
    // SDL's audio thread is started with the signals held, so that they
    // all reach the program's thread. The opening thread is SDL's own, so
    // that SDL frees what it keeps for the thread as it ends.
    const SignalsHeld held;
    SDL_Thread* thread = SDL_CreateThread(OpenOnThread, "kvillerbo-audio",
                                          new std::shared_ptr<PendingOpen>(pending));
    if (thread == nullptr) {
      *why = SDL_GetError();
      return nullptr;
    }
    SDL_DetachThread(thread);
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(pending->mutex);
  while (!pending->done) {
    const bool stopped = stopping();
    if (stopped || std::chrono::steady_clock::now() >= end) {
      pending->given_up = true;
      KeepSdlRunning();
      QuietStderr::GiveBack();
      *why = stopped ? "the run was stopped"
                     : "the sound server did not answer within " +
                           std::to_string(
                               std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                           " s";
      return nullptr;
    }
    pending->done_changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  *why = pending->why;
  return std::move(pending->live);
}

LiveAudio::~LiveAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (device_ == 0 || std::getenv("KVILLERBO_AUDIO_STATS") == nullptr) return;
  const Stats s = stats();
  std::fprintf(
      stderr,
      "kvillerbo: audio: %llu device buffers of %d frames, latency %.1f ms at most (mean %.1f ms), "
      "%llu underruns, %llu frames dropped\n",
      static_cast<unsigned long long>(s.buffers), kDeviceFrames, s.max_latency_ms,
      s.mean_latency_ms, static_cast<unsigned long long>(s.underruns),
      static_cast<unsigned long long>(s.dropped_frames));
}

void LiveAudio::Write(const int16_t* interleavedStereo, size_t frames) {
  const auto now = std::chrono::steady_clock::now();
  bool start = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Every frame written so far belonged to a moment before now.
    const uint64_t written = front_frame_ + queue_.size() / kChannels + frames;
    origin_ms_ = std::min(origin_ms_, MillisecondsSince(epoch_, now) - FramesToMs(written));
    queue_.insert(queue_.end(), interleavedStereo, interleavedStereo + frames * kChannels);
    const size_t queued = queue_.size() / kChannels;
    if (queued > FramesIn(kMostQueued)) {
      const size_t drop = queued - FramesIn((kCushion + kMostQueued) / 2);
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(drop * kChannels));
      front_frame_ += drop;
      stats_.dropped_frames += drop;
    }
    if (!playing_ && queue_.size() / kChannels >= FramesIn(kCushion)) {
      playing_ = true;
      start = true;
    }
  }
  if (start) SDL_PauseAudioDevice(device_, 0);
}

void LiveAudio::Callback(void* self, Uint8* stream, int bytes) {
  static_cast<LiveAudio*>(self)->Fill(reinterpret_cast<int16_t*>(stream),
                                      static_cast<size_t>(bytes) / (kChannels * sizeof(int16_t)));
}

void LiveAudio::Fill(int16_t* out, size_t frames) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  const size_t available = std::min(frames, queue_.size() / kChannels);
  if (available > 0) {
    // How late the front frame is, counted from the epoch until the origin is known.
    const double late_ms = MillisecondsSince(epoch_, now) - FramesToMs(front_frame_);
    latest_ms_ = std::max(latest_ms_, late_ms);
    latency_sum_ms_ += late_ms;
    ++latency_samples_;
  }
  std::copy_n(queue_.begin(), available * kChannels, out);
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(available * kChannels));
  front_frame_ += available;
  std::fill(out + available * kChannels, out + frames * kChannels, int16_t{0});
  if (playing_) ++stats_.buffers;
  if (playing_ && !draining_ && available < frames) ++stats_.underruns;
}

void LiveAudio::Silence() {
  SDL_PauseAudioDevice(device_, 1);
  const std::lock_guard<std::mutex> lock(mutex_);
  front_frame_ += queue_.size() / kChannels;
  queue_.clear();
  playing_ = false;
}

void LiveAudio::Drain(std::chrono::milliseconds limit) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    draining_ = true;
    playing_ = true;
  }
  SDL_PauseAudioDevice(device_, 0);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LiveAudio::Stats LiveAudio::stats() {
  const std::lock_guard<std::mutex> lock(mutex_);
  Stats s = stats_;
  if (latency_samples_ > 0) {
    s.max_latency_ms = latest_ms_ - origin_ms_;
    s.mean_latency_ms = latency_sum_ms_ / static_cast<double>(latency_samples_) - origin_ms_;
  }
  return s;
}
