// The front end's signals, taken over before anything is opened and held
// until the process ends:
//   Ctrl-C (SIGINT)           while the program runs: the keyboard's
//                             Ctrl-Break (pending if hooked); the second,
//                             or any before or after the program: a stop
//   SIGTERM, SIGHUP, SIGQUIT  a stop
//   one more after a stop     the terminal is restored, the staging files
//                             removed and the process exits at once (the
//                             run did not unwind)
//   Ctrl-Z (SIGTSTP)          the terminal is restored and the process
//                             stops; when continued it takes the terminal
//                             again, and the time stopped is left out of
//                             the emulated clock
// A stop ends the run with exit code 255 (SIGINT) or 128 + signal: the PC
// acts on it at its next port access or wait slice, and the front end
// before the outputs are put in place.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>

#include "platform/host/pc/emulated_pc.h"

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
  // Wall time spent stopped by Ctrl-Z, for the emulated clock.
  static const std::atomic<uint64_t>& stopped_ns();
};

// What a Ctrl-C does, for the same key typed elsewhere (the window).
void RouteInterrupt();
// A stop asked for elsewhere (closing the window, Ctrl-Q), as a signal's
// stop with the given exit code; nothing more once a stop is asked for.
void RouteStop(uint8_t code);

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
