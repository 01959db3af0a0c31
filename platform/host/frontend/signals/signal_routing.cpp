// The signal handlers: they only touch atomics and async-signal-safe calls.
#include "platform/host/frontend/signals/signal_routing.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/terminal/terminal_from_signal.h"

namespace {

// The signals whose default action ends the process without a fault:
// stops, unless the process was started with them ignored (SIGHUP under
// nohup, SIGINT and SIGQUIT in a shell's background job). SIGXFSZ is
// taken apart (OnFileSizeSignal).
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU, SIGXFSZ};
// Faults (and abort): the terminal and the staging files are cleaned up,
// then the signal takes its course as before.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
constexpr int kMaxSignal = 65;

std::atomic<EmulatedPc*> g_pc{nullptr};
std::atomic<int> g_interrupts{0};
std::atomic<int> g_stop_code{-1};
// The handlers each signal had before, for those taken over.
struct sigaction g_previous[kMaxSignal];
bool g_taken[kMaxSignal];
// The signals routed as stops (and held by SignalsHeld).
sigset_t g_routed;

// The stop watcher: a thread that looks at the time every period and takes
// SIGCONT itself (held in every thread, so it stays pending for the watcher),
// so a continue and the look after it are seen in order.
constexpr uint64_t kWatchPeriodNs = 5'000'000;
static_assert(kWatchPeriodNs * 2 < StopAccount::kLookNs,
              "the clock waits for no look while the process runs");
StopAccount g_stops;
std::atomic<bool> g_watching{false};
// Set by SIGCONT's handler, should a thread that does not hold it take it.
std::atomic<bool> g_continued{false};

static_assert(std::atomic<EmulatedPc*>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free,
              "read and written from signal handlers");

void OnStopSignal(int signal) {
  const int saved_errno = errno;
  const int code = signal == SIGINT ? 255 : 128 + signal;
  if (g_stop_code.load() >= 0) EndProcessNow(code);
  EmulatedPc* pc = g_pc.load();
  if (signal == SIGINT && pc != nullptr && g_interrupts.fetch_add(1) == 0) {
    pc->PressCtrlBreak();
  } else {
    g_stop_code.store(code);
    if (pc != nullptr) pc->RequestStop(static_cast<uint8_t>(code));
  }
  errno = saved_errno;
}

// SIGXFSZ: the kernel's, for a write of this process past the file-size
// limit, is passed over, and the write fails with EFBIG, an output error
// like any other; one sent from elsewhere is a stop.
void OnFileSizeSignal(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
  OnStopSignal(signal);
}

// A fault or abort: nothing left behind, then the previous action (the
// default, or a sanitizer's report): a fault the kernel found happens again
// as the faulting instruction runs again; one sent (abort, kill) is raised
// again.
void OnFaultSignal(int signal, siginfo_t* info, void*) {
  RestoreTerminalFromSignal();
  RemoveTemporaryFilesFromSignal();
  sigaction(signal, &g_previous[signal], nullptr);
  if (info != nullptr && info->si_code > 0 && signal != SIGABRT) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

void OnContinue(int) { g_continued.store(true); }

sigset_t ContinueSignal() {
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  return cont;
}

// Looks every period (StopLooks reckons the stops from the looks).
void WatchForStops() {
  const sigset_t cont = ContinueSignal();
  const timespec period{0, static_cast<long>(kWatchPeriodNs)};
  StopLooks looks(g_stops, kWatchPeriodNs);
  while (g_watching.load()) {
    const bool continued =
        sigtimedwait(&cont, nullptr, &period) == SIGCONT || g_continued.exchange(false);
    looks.Look(MonotonicNs(), continued);
  }
}

// Ctrl-Z: the terminal back to the shell, then the stop itself (SIGTSTP's
// own action, so a process with no shell to continue it is not stopped).
void OnTerminalStop(int) {
  const int saved_errno = errno;
  const bool had_terminal = SuspendTerminalFromSignal();

  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued (the watcher counts the time stopped).
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);

  if (had_terminal) ResumeTerminalFromSignal();
  errno = saved_errno;
}

sigset_t RoutedSignals() { return g_routed; }

void Take(int signal, const struct sigaction& action) {
  sigaction(signal, &action, &g_previous[signal]);
  g_taken[signal] = true;
}

// The signals routed as stops (the real-time signals too): those not
// ignored from the start.
std::vector<int> EndingSignals() {
  std::vector<int> signals;
  std::vector<int> all(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kMaxSignal; ++signal)
    all.push_back(signal);
  for (int signal : all) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      signals.push_back(signal);
  }
  return signals;
}

}  // namespace

void RouteInterrupt() { OnStopSignal(SIGINT); }

int RequestedStopCode() { return g_stop_code.load(); }

sigset_t EndingSignalSet() {
  sigset_t ending = g_routed;
  sigdelset(&ending, SIGTSTP);
  return ending;
}

void TakeEndingSignal(int signal) { OnStopSignal(signal); }

void EndProcessNow(int code) {
  RestoreTerminalFromSignal();
  RemoveTemporaryFilesFromSignal();
  DiscardTypedInput();
  _exit(code);
}

void RouteStop(uint8_t code) {
  const SignalsHeld held;
  if (g_stop_code.load() >= 0) return;
  g_stop_code.store(code);
  if (EmulatedPc* pc = g_pc.load()) pc->RequestStop(code);
}

SignalRouting::SignalRouting() {
  g_stop_code.store(-1);
  g_interrupts.store(0);
  const std::vector<int> ending = EndingSignals();
  sigemptyset(&g_routed);
  for (int signal : ending) sigaddset(&g_routed, signal);
  sigaddset(&g_routed, SIGTSTP);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = g_routed;
  action.sa_flags = SA_RESTART;
  for (int signal : ending) {
    if (signal != SIGXFSZ) Take(signal, action);
  }
  if (sigismember(&g_routed, SIGXFSZ) == 1) {
    struct sigaction file_size = action;
    file_size.sa_sigaction = OnFileSizeSignal;
    file_size.sa_flags = SA_RESTART | SA_SIGINFO;
    Take(SIGXFSZ, file_size);
  }
  // Ctrl-Z too stays ignored if it was.
  struct sigaction terminal_stop {};
  if (sigaction(SIGTSTP, nullptr, &terminal_stop) == 0 && terminal_stop.sa_handler != SIG_IGN) {
    action.sa_handler = OnTerminalStop;
    Take(SIGTSTP, action);
  }
  struct sigaction fault {};
  fault.sa_sigaction = OnFaultSignal;
  sigfillset(&fault.sa_mask);
  fault.sa_flags = SA_RESTART | SA_SIGINFO;
  for (int signal : kFaultSignals) Take(signal, fault);
  // A reader that went away is an output error, not the end of the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  Take(SIGPIPE, ignore);
}

SignalRouting::~SignalRouting() {
  if (watcher_.joinable()) {
    g_watching.store(false);
    watcher_.join();
    g_stops.seen_ns.store(0);
    const sigset_t cont = ContinueSignal();
    pthread_sigmask(SIG_UNBLOCK, &cont, nullptr);
  }
  for (int signal = 1; signal < kMaxSignal; ++signal) {
    if (g_taken[signal]) sigaction(signal, &g_previous[signal], nullptr);
    g_taken[signal] = false;
  }
  g_pc.store(nullptr);
}

void SignalRouting::WatchStops() {
  if (watcher_.joinable()) return;
  g_stops.seen_ns.store(MonotonicNs());
  g_watching.store(true);
  struct sigaction action {};
  action.sa_handler = OnContinue;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  Take(SIGCONT, action);
  // SIGCONT held here and in every thread started from now on; the watcher
  // waits for it.
  const sigset_t cont = ContinueSignal();
  pthread_sigmask(SIG_BLOCK, &cont, nullptr);
  // Started with the routed signals held, so that they reach this thread.
  const SignalsHeld held;
  watcher_ = std::thread(WatchForStops);
}

void SignalRouting::Attach(EmulatedPc& pc) {
  const SignalsHeld held;
  g_interrupts.store(0);
  g_pc.store(&pc);
  const int code = g_stop_code.load();
  if (code >= 0) pc.RequestStop(static_cast<uint8_t>(code));
}

void SignalRouting::Detach() { g_pc.store(nullptr); }

int SignalRouting::stop_code() const { return g_stop_code.load(); }

const StopAccount& SignalRouting::stops() { return g_stops; }

SignalsHeld::SignalsHeld() {
  // SIGCONT too: a thread started while they are held leaves it to the
  // stop watcher.
  sigset_t routed = RoutedSignals();
  sigaddset(&routed, SIGCONT);
  sigprocmask(SIG_BLOCK, &routed, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
