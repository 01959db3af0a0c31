// The front end's signal routing puts back, when it ends, the action every
// signal had before it (in this process: the test's own).
#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "platform/host/frontend/signals/signal_routing.h"

namespace {

// Each signal's handler as sigaction reports it (SIG_DFL, SIG_IGN or a
// function), SIGRTMAX included.
std::vector<void*> Handlers() {
  std::vector<void*> handlers;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    struct sigaction action {};
    handlers.push_back(sigaction(signal, nullptr, &action) == 0
                           ? reinterpret_cast<void*>(action.sa_handler)
                           : nullptr);
  }
  return handlers;
}

void OnSignal(int) {}

TEST(SignalRouting, PutsBackEverySignalsActionWhenItEnds) {
  // A handler of the test's own on the first signal and on an ignored one.
  struct sigaction own {};
  own.sa_handler = OnSignal;
  sigaction(SIGHUP, &own, nullptr);
  signal(SIGUSR2, SIG_IGN);
  const std::vector<void*> before = Handlers();
  {
    const SignalRouting routing;
    EXPECT_NE(Handlers(), before) << "the routing took the signals";
  }
  EXPECT_EQ(Handlers(), before);
}

}  // namespace
