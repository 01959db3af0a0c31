// One run of the show on the emulated PC, as the options describe it: the
// display, the outputs, the PC, its sound, the program, the recordings.
#pragma once

#include "platform/host/frontend/run/options.h"
#include "platform/host/frontend/signals/signal_routing.h"

// Runs the show and returns the exit code: the show's own, or the stop's.
// Throws OutputError and DisplayUnavailable (exit code 2), OutputInterrupted
// (a stop while an output was opened or written) and std::exception.
int RunFrontend(const FrontendOptions& options, SignalRouting& signals);
