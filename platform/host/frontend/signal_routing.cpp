// The signal handlers: they only touch atomics and async-signal-safe calls.
#include "platform/host/frontend/signal_routing.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/frontend/output_file.h"
#include "platform/host/frontend/terminal_session.h"

namespace {

// Turns stop signals and Ctrl-Z into requests the emulated PC and the front end can act on later.
// The handlers and the ordinary calls meet in a few lock-free atomics: the attached PC, the Ctrl-C
// count, the stop code and the time spent suspended. A stop is recorded first and then passed to
// the PC if one is attached; Attach passes on a stop recorded earlier. SignalsHeld keeps handlers
// out of this thread while several of these values are used together.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kStops = sizeof kStopSignals / sizeof kStopSignals[0];

std::atomic<EmulatedPc*> g_pc{nullptr};
std::atomic<int> g_interrupts{0};
// -1 means no stop was asked for; codes are 0 or more.
std::atomic<int> g_stop_code{-1};
std::atomic<uint64_t> g_stopped_ns{0};
struct sigaction g_previous_stops[kStops];
struct sigaction g_previous_tstp;
struct sigaction g_previous_pipe;

static_assert(std::atomic<EmulatedPc*>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "read and written from signal handlers");

void OnStopSignal(int signal) {
  const int saved_errno = errno;
  // SIGTERM (15), for example, gives 143.
  const int code = signal == SIGINT ? 255 : 128 + signal;
  if (g_stop_code.load() >= 0) {
    RestoreTerminalFromSignal();
    RemoveTemporaryFilesFromSignal();
    _exit(code);
  }
  EmulatedPc* pc = g_pc.load();
  // The order of the tests matters: a Ctrl-C is counted only while a PC is attached, so one typed
  // earlier does not use up the Ctrl-Break.
  if (signal == SIGINT && pc != nullptr && g_interrupts.fetch_add(1) == 0) {
    pc->PressCtrlBreak();
  } else {
    g_stop_code.store(code);
    if (pc != nullptr) pc->RequestStop(static_cast<uint8_t>(code));
  }
  errno = saved_errno;
}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// Ctrl-Z: the terminal back to the shell, then the stop itself (SIGTSTP's
// own action, so a process with no shell to continue it is not stopped).
void OnTerminalStop(int) {
  const int saved_errno = errno;
  const bool had_terminal = SuspendTerminalFromSignal();
  const uint64_t stopped_at = MonotonicNs();

  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs, so without this the raise would stay pending
  // and the process would not stop here.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  // Put back while SIGTSTP is blocked again, so a new Ctrl-Z waits for this handler to return.
  sigaction(SIGTSTP, &ours, nullptr);

  g_stopped_ns.fetch_add(MonotonicNs() - stopped_at);
  if (had_terminal) ResumeTerminalFromSignal();
  errno = saved_errno;
}

// Also serves as the handlers' mask, so that none of them interrupts another.
sigset_t RoutedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGTSTP);
  return set;
}

}  // namespace

// Runs the handler as a plain call, so it shares the Ctrl-C count, and ends the process if a stop
// is already recorded.
void RouteInterrupt() { OnStopSignal(SIGINT); }

void RouteStop(uint8_t code) {
  // Without the hold, a signal could record its own code between the check and the store and have
  // it overwritten.
  const SignalsHeld held;
  if (g_stop_code.load() >= 0) return;
  g_stop_code.store(code);
  if (EmulatedPc* pc = g_pc.load()) pc->RequestStop(code);
}

SignalRouting::SignalRouting() {
  g_stop_code.store(-1);
  g_interrupts.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = RoutedSignals();
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStops; ++i) sigaction(kStopSignals[i], &action, &g_previous_stops[i]);
  action.sa_handler = OnTerminalStop;
  sigaction(SIGTSTP, &action, &g_previous_tstp);
  // A reader that went away is an output error, not the end of the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // With SIGPIPE ignored, such a write fails with EPIPE.
  sigaction(SIGPIPE, &ignore, &g_previous_pipe);
}

SignalRouting::~SignalRouting() {
  for (size_t i = 0; i < kStops; ++i) sigaction(kStopSignals[i], &g_previous_stops[i], nullptr);
  sigaction(SIGTSTP, &g_previous_tstp, nullptr);
  sigaction(SIGPIPE, &g_previous_pipe, nullptr);
  g_pc.store(nullptr);
}

void SignalRouting::Attach(EmulatedPc& pc) {
  const SignalsHeld held;
  // Each attached PC gets its own first Ctrl-C as Ctrl-Break.
  g_interrupts.store(0);
  g_pc.store(&pc);
  const int code = g_stop_code.load();
  if (code >= 0) pc.RequestStop(static_cast<uint8_t>(code));
}

void SignalRouting::Detach() { g_pc.store(nullptr); }

int SignalRouting::stop_code() const { return g_stop_code.load(); }

const std::atomic<uint64_t>& SignalRouting::stopped_ns() { return g_stopped_ns; }

SignalsHeld::SignalsHeld() {
  const sigset_t routed = RoutedSignals();
  sigprocmask(SIG_BLOCK, &routed, &previous_);
}

// Restores the earlier mask instead of unblocking, so an inner hold does not release an outer one.
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
