// The signal handlers: they only touch atomics, or restore and _exit.
#include "platform/host/frontend/signal_routing.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/host/frontend/output_file.h"
#include "platform/host/frontend/terminal_session.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<EmulatedPc*> g_pc{nullptr};
std::atomic<int> g_interrupts{0};
struct sigaction g_previous[3];

void OnSignal(int signal) {
  EmulatedPc* pc = g_pc.load();
  if (pc == nullptr) return;
  const auto code = static_cast<uint8_t>(signal == SIGINT ? 255 : 128 + signal);
  if (pc->stop_requested()) {
    RestoreTerminalFromSignal();
    RemoveTemporaryFilesFromSignal();
    _exit(code);
  }
  if (signal == SIGINT && g_interrupts.fetch_add(1) == 0) {
    pc->PressCtrlBreak();
  } else {
    pc->RequestStop(code);
  }
}

}  // namespace

void RouteInterrupt() { OnSignal(SIGINT); }

SignalRouting::SignalRouting(EmulatedPc& pc) {
  g_interrupts.store(0);
  g_pc.store(&pc);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  std::signal(SIGPIPE, SIG_IGN);
}

SignalRouting::~SignalRouting() {
  for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_pc.store(nullptr);
}
