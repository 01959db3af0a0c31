// The watch over the SDL calls of the program's thread.
#include "platform/host/frontend/window/server_watch.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/signals/signal_routing.h"

namespace {

// The program's thread publishes the start time of its outermost SDL call in an atomic, and a
// detached thread looks at it about every 20 ms, so a passed limit is noticed up to one period
// late. The two share only atomics, with no lock that a stuck call could hold.
constexpr long kLookPeriodNs = 20'000'000;

std::atomic<uint64_t> g_call_since{0};  // when the call began, or 0
std::atomic<const char*> g_call_server{nullptr};
std::atomic<int> g_outcome{-1};
std::atomic<bool> g_take_held{false};
thread_local int t_depth = 0;

uint64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

constexpr uint64_t Ns(std::chrono::nanoseconds time) { return static_cast<uint64_t>(time.count()); }

// On Linux the main thread's id equals the process id.
bool OnProgramThread() { return gettid() == getpid(); }

[[noreturn]] void GiveUpOnServer(const char* server) {
  char line[160];
  const int length = std::snprintf(
      line, sizeof line, "kvillerbo: the %s server has not answered for %lld s; the run ends\n",
      server, static_cast<long long>(kLongestServerWait.count()));
  WriteAll(STDERR_FILENO, line, static_cast<size_t>(length));
  EndProcessNow(1);
}

void Watch() {
  const sigset_t ending = EndingSignalSet();
  const timespec period{0, kLookPeriodNs};
  for (;;) {
    // While the signals are held, sigtimedwait stands in for the sleep: it returns early with a
    // signal, or fails after one period.
    if (g_take_held.load()) {
      siginfo_t info{};
      const int signal = sigtimedwait(&ending, &info, &period);
      if (signal > 0) TakeEndingSignal(signal);
    } else {
      nanosleep(&period, nullptr);
    }
    const uint64_t since = g_call_since.load();
    if (since == 0) continue;
    // Counted from the call's start, not from the stop: a call already 400 ms old ends the process
    // at the first look after a stop.
    const uint64_t waited = NowNs() - since;
    const int stop = RequestedStopCode();
    if (stop >= 0 && waited > Ns(kStoppedServerWait)) EndProcessNow(stop);
    const int outcome = g_outcome.load();
    if (outcome >= 0 && waited > Ns(kClosingServerWait)) EndProcessNow(outcome);
    if (waited > Ns(kLongestServerWait)) GiveUpOnServer(g_call_server.load());
  }
}

}  // namespace

ServerCall::ServerCall(const char* server) {
  // Off the program's thread the depth stays untouched; nested calls raise it but keep the
  // outermost start time.
  if (!OnProgramThread() || t_depth++ > 0) return;
  // Stored before the time, so a nonzero start always has a name with it.
  g_call_server.store(server);
  g_call_since.store(NowNs());
}

ServerCall::~ServerCall() {
  if (!OnProgramThread() || --t_depth > 0) return;
  g_call_since.store(0);
}

void StartServerWatch() {
  static std::once_flag started;
  std::call_once(started, [] {
    // A new thread inherits its creator's signal mask, so the hold must come first.
    const SignalsHeld held;
    std::thread(Watch).detach();
  });
}

void SetRunOutcome(int code) { g_outcome.store(code); }

int RunOutcome() { return g_outcome.load(); }

HeldSignalsWatched::HeldSignalsWatched() { g_take_held.store(true); }

HeldSignalsWatched::~HeldSignalsWatched() { g_take_held.store(false); }
