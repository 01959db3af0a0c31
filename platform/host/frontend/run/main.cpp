// kvillerbo: runs the show on the emulated PC and shows it to a person in a
// window or the terminal (or prints its lines when there is neither), with
// live sound, and writes the requested recordings of the run.
//
// Exit codes: the show's own (0, or 255 after a Ctrl-Break); 255 after a
// second Ctrl-C and 128 + signal after any other signal that ends a process
// (the run is cut short and no output file is written); 2 for a bad option,
// an output that cannot be written or stdout failing; 1 when anything else
// fails.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/run/display_mode.h"
#include "platform/host/frontend/run/dosbox_launch.h"
#include "platform/host/frontend/run/frontend_run.h"
#include "platform/host/frontend/run/options.h"
#include "platform/host/frontend/signals/signal_routing.h"
#include "platform/host/frontend/terminal/terminal_session.h"

namespace {

std::string VersionText() {
  return std::string("kvillerbo ") + KV_VERSION + "\n" +
         "Copyright (c) 2026 The Kvillerbo nummer 1 authors\n"
         "Licence: MIT. The text mode's glyphs, from Terminus Font, are under the\n"
         "SIL Open Font License 1.1.\n"
         "This is free software: you are free to change and pass it on.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

int PrintHelpOrVersion(const FrontendOptions& options) {
  // SIGPIPE would end the process without a word.
  signal(SIGPIPE, SIG_IGN);
  if (WriteStdout(options.help ? HelpText() : VersionText())) return 0;
  std::fprintf(stderr, "kvillerbo: cannot write stdout: %s\n", std::strerror(StdoutError()));
  return 2;
}

// The run's exit code, with a line on stderr for a run that failed.
int RunAndReportExit(const FrontendOptions& options, SignalRouting& signals) {
  try {
    return RunFrontend(options, signals);
  } catch (const OutputError& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    return 2;
  } catch (const DisplayUnavailable& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    return 2;
  } catch (const OutputInterrupted&) {
    return signals.stop_code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed stdout or stderr would be taken by the first output opened.
  if (!OpenClosedStandardDescriptors()) return 2;
  FrontendOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const OptionError& e) {
    std::fprintf(stderr, "kvillerbo: %s (see --help)\n", e.what());
    return 2;
  }
  if (options.help || options.version) return PrintHelpOrVersion(options);
  if (options.dosbox) return RunInDosbox(PackagedDosFolder());
  // Before any file or device is opened, so that no signal is lost and none
  // leaves anything behind.
  SignalRouting signals;
  const int code = RunAndReportExit(options, signals);
  DiscardTypedInput();
  // A run a signal stopped ends here, with its handlers still in place: a
  // second signal meanwhile ends it with its own code, never by the default
  // action that putting the handlers back would bring.
  if (signals.stop_code() >= 0) {
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}
