// libX11's error handlers, found in the library SDL loaded.
#include "platform/host/frontend/window/x_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/signals/signal_routing.h"
#include "platform/host/frontend/window/server_watch.h"

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

// The first error kept: its code and request, 0 when none.
std::atomic<int> g_error_code{0};
std::atomic<int> g_error_request{0};

// Keeps the first error until TakeXError clears it; later ones are dropped because the exchange
// succeeds only from 0. Returning lets the program go on, where Xlib's default handler would exit.
int OnError(Display*, XErrorEvent* event) {
  int none = 0;
  if (g_error_code.compare_exchange_strong(none, event->error_code))
    g_error_request.store(event->request_code);
  return 0;
}

// Ends the process itself, since Xlib exits once an I/O error handler returns.
int OnIoError(Display*) {
  constexpr char kLine[] = "kvillerbo: the connection to the X server was lost; the run ends\n";
  const int stop = RequestedStopCode();
  if (stop < 0) WriteAll(STDERR_FILENO, kLine, sizeof kLine - 1);
  // A requested stop wins over the run's outcome, and 1 is used when neither is set: stop 255 with
  // outcome 0 exits with 255.
  EndProcessNow(stop >= 0 ? stop : RunOutcome() >= 0 ? RunOutcome() : 1);
}

const char* ErrorName(int code) {
  switch (code) {
    case BadWindow: return "BadWindow";
    case BadDrawable: return "BadDrawable";
    case BadMatch: return "BadMatch";
    case BadAlloc: return "BadAlloc";
    case BadValue: return "BadValue";
    default: return nullptr;
  }
}

}  // namespace

void TakeOverXErrors() {
  // RTLD_NOLOAD yields a handle only if libX11 is already loaded, so this must run after SDL's
  // video has started; otherwise no handler is set.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return;
  const auto set_error =
      reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));
  const auto set_io_error =
      reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(library, "XSetIOErrorHandler"));
  if (set_error != nullptr) set_error(OnError);
  if (set_io_error != nullptr) set_io_error(OnIoError);
  // Held by SDL as long as its video runs; this reference is not needed.
  dlclose(library);
}

std::string TakeXError() {
  // Reading and clearing in one step reports a kept error once and makes room for the next. Code 3
  // on request 4 gives "BadWindow on request 4".
  const int code = g_error_code.exchange(0);
  if (code == 0) return {};
  const char* name = ErrorName(code);
  return (name != nullptr ? std::string(name) : "error " + std::to_string(code)) + " on request " +
         std::to_string(g_error_request.load());
}
