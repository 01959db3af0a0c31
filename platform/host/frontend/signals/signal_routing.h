// The front end's signals, taken over before anything is opened and held
// until the process ends:
//   Ctrl-C (SIGINT)           while the program runs: the keyboard's
//                             Ctrl-Break (pending if hooked); the second,
//                             or any before or after the program: a stop
//   SIGTERM, SIGHUP, SIGQUIT  a stop
//   every other signal that   a stop too (SIGUSR1, SIGALRM, SIGXCPU, the
//   ends a process            real-time signals, ...)
//   SIGXFSZ                   the kernel's, for a write past the file-size
//                             limit: nothing (the write fails with EFBIG);
//                             one sent from elsewhere: a stop
//   one more after a stop     the terminal is restored, the staging files
//                             removed and the process exits at once (the
//                             run did not unwind)
//   a fault or SIGABRT        the terminal restored and the staging files
//                             removed, then the signal's previous action
//   Ctrl-Z (SIGTSTP)          the terminal is restored and the process
//                             stops; when continued it takes the terminal
//                             again
// A signal the process was started with ignored (SIGINT too) stays ignored.
// With WatchStops, the time of every stop (Ctrl-Z, SIGTTOU or SIGTTIN for a
// background job, SIGSTOP) is left out of the emulated clock.
// A stop ends the run with exit code 255 (SIGINT) or 128 + signal: the PC
// acts on it at its next port access or wait slice, and the front end
// before the outputs are put in place.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "emulator/pc/emulated_pc.h"

// What a Ctrl-C does, for the same key typed elsewhere (the window).
void RouteInterrupt();

class SignalRouting {
 public:
  // Installs the handlers; the previous ones come back on destruction.
  SignalRouting();
  ~SignalRouting();
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;

  // The program runs on pc: Ctrl-C becomes its Ctrl-Break, and a stop
  // asked for already is passed on.
  void Attach(EmulatedPc& pc);
  // The program has ended.
  void Detach();
  // The exit code a stop asked for, or -1.
  int stop_code() const;
  // From now on, notes when the process was stopped (by any signal) and
  // continued; the real-speed clock leaves that time out.
  void WatchStops();
  // The process's stops, for the emulated clock.
  static const StopAccount& stops();

 private:
  std::thread watcher_;
};

// What a Ctrl-C does, for the same key typed elsewhere (the window).
void RouteInterrupt();
// A stop asked for elsewhere (closing the window, Ctrl-Q), as a signal's
// stop with the given exit code; nothing more once a stop is asked for.
void RouteStop(uint8_t code);
// The exit code a stop asked for, or -1 (from any thread).
int RequestedStopCode();
// The ending signals (a stop, as above), which SignalsHeld holds; an ending
// signal taken from the pending ones by another thread is acted on as its
// handler would act on it.
sigset_t EndingSignalSet();
void TakeEndingSignal(int signal);
// Async-signal-safe: the terminal restored, the staging files removed and
// typed keys thrown away, then the process ends with code at once.
[[noreturn]] void EndProcessNow(int code);

// Holds the routed signals back in this thread while it lives (they are
// taken when it ends). Threads started meanwhile (SDL's) keep them blocked,
// so every signal reaches the program's own thread.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};
