// Signals during the run, routed to the emulated PC:
//   first Ctrl-C (SIGINT)     the keyboard's Ctrl-Break (pending if hooked)
//   second Ctrl-C             the run ends at once, exit code 255
//   SIGTERM, SIGHUP           the run ends at once, exit code 128 + signal
//   one more after a stop     the terminal is restored, the temporary
//                             output files removed and the process exits
//                             at once (the run did not unwind)
// The PC acts on a stop at its next port access or wait slice.
#pragma once

#include "platform/host/pc/emulated_pc.h"

// What a Ctrl-C does, for the same key typed elsewhere (the window).
void RouteInterrupt();

class SignalRouting {
 public:
  // Installs the handlers; the previous ones come back on destruction.
  explicit SignalRouting(EmulatedPc& pc);
  ~SignalRouting();
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;
};
