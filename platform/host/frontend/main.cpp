// kvillerbo: runs the show on the emulated PC and shows it to a person in a
// window or the terminal (or prints its lines when there is neither), with
// live sound, and writes the requested recordings of the run.
//
// Exit codes: the show's own (0, or 255 after a Ctrl-Break); 255 after a
// second Ctrl-C and 128 + signal after any other signal that ends a process
// (the run is cut short and no output file is written); 2 for a bad option,
// an output that cannot be written or stdout failing; 1 when anything else
// fails.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/frontend/display_mode.h"
#include "platform/host/frontend/four_by_three_png.h"
#include "platform/host/frontend/live_audio.h"
#include "platform/host/frontend/options.h"
#include "platform/host/frontend/output_file.h"
#include "platform/host/frontend/png_snapshot.h"
#include "platform/host/frontend/quoted_name.h"
#include "platform/host/frontend/show_window.h"
#include "platform/host/frontend/signal_routing.h"
#include "platform/host/frontend/standard_output.h"
#include "platform/host/frontend/terminal_session.h"
#include "platform/host/frontend/terminal_view.h"
#include "platform/host/frontend/text_screen.h"
#include "emulator/gf1/wav_writer.h"
#include "emulator/machine_layer/host_pc.h"
#include "emulator/pc/run_program.h"
#include "emulator/trace_log.h"

extern char** environ;

namespace {

// The picture as the audience last saw it.
const GraphicsFrame* ShownPicture(EmulatedPc& pc, std::optional<GraphicsFrame>& current) {
  if (pc.vga().mode() == VgaScreen::kGraphicsMode) {
    current = GraphicsFrame{pc.vga().frame_buffer(), pc.vga().dac().table()};
    return &*current;
  }
  return pc.last_graphics_frame() ? &*pc.last_graphics_frame() : nullptr;
}

// A writer that failed on its stream: the stream's own error names the
// reason if it has one.
[[noreturn]] void WriterFailed(OutputFile& file, const std::string& what) {
  file.Finish();
  throw OutputError(file.option() + ": cannot write " + QuotedName(file.path()) + ": " + what);
}

// The outputs' contents, complete in their staging files.
// The files asked for, where they were opened.
struct OutputFiles {
  OutputFile* trace;
  OutputFile* wav;
  OutputFile* png;
  OutputFile* screen;
  OutputFile* png_4x3;
};

// A picture output of the frame shown last. When the graphics screen was
// never shown (the show was stopped before it) the output cannot be made,
// and so none of the set is written.
template <typename Write>
void WritePicture(EmulatedPc& pc, OutputFile* file, Write write) {
  if (file == nullptr) return;
  std::optional<GraphicsFrame> current;
  const GraphicsFrame* frame = ShownPicture(pc, current);
  if (frame == nullptr) {
    throw OutputError(file->option() + ": the graphics screen was never shown; no output file written");
  }
  if (!write(file->stream(), *frame)) WriterFailed(*file, "libpng failed");
}

void WriteOutputs(EmulatedPc& pc, const OutputFiles& files, std::optional<WavWriter>& wav,
                  const WindowOptions& window) {
  if (wav) {
    try {
      wav->Finish();
    } catch (const std::runtime_error& e) {
      WriterFailed(*files.wav, e.what());
    }
  }
  WritePicture(pc, files.png, WriteIndexedPng);
  WritePicture(pc, files.png_4x3, [&window](std::FILE* out, const GraphicsFrame& frame) {
    return WriteFourByThreePng(out, frame, window);
  });
  if (files.screen != nullptr) std::fputs(TextScreenDump(pc.vga()).c_str(), files.screen->stream());
}

// The null device takes anything, so it may be stdout and an output at once.
bool IsNullDevice(const struct stat& info) { return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3); }

// An output that is stdout itself (/dev/stdout, or the file stdout goes to)
// cannot share it with a display that writes there.
void RefuseOutputsOnStdout(DisplayMode display, const OutputFiles& files) {
  struct stat out {};
  if (!WritesStdout(display) || fstat(STDOUT_FILENO, &out) != 0 || IsNullDevice(out)) return;
  for (const OutputFile* file : {files.trace, files.wav, files.png, files.screen, files.png_4x3}) {
    if (file != nullptr && file->Is(out)) {
      throw OutputError(file->option() + ": cannot write " + QuotedName(file->path()) +
                        ": it is stdout, which the display writes to (--display none writes nothing there)");
    }
  }
}

// The host's environment as DOS passes it, with a word when it does not fit.
void PassEnvironment() {
  EnvironmentLeftOut left_out;
  SetHostEnvironment(BuildEnvironmentBlock(environ, &left_out));
  if (left_out.count == 0) return;
  std::fprintf(stderr,
               "kvillerbo: the DOS environment holds %zu bytes: %zu variable%s left out of it (the first: %s)\n",
               kDosEnvironmentBytes, left_out.count, left_out.count == 1 ? "" : "s",
               QuotedName(left_out.first_name).c_str());
}

[[noreturn]] void StdoutFailed(int error) {
  throw OutputError(std::string("cannot write stdout: ") + std::strerror(error));
}

int Run(const FrontendOptions& options, SignalRouting& signals) {
  const auto stopping = [&signals] { return signals.stop_code() >= 0; };
  DisplayMode display = DisplayMode::kNone;
  std::unique_ptr<ShowWindow> window;
  {
    // SDL's threads are started with the signals held, so that they all
    // reach this thread.
    const SignalsHeld held;
    window = OpenDisplay(options.display, options.window, options.fast, isatty(STDOUT_FILENO) != 0, &display);
  }
  OutputSet outputs(stopping);
  const OutputFiles files = {outputs.Add("--trace", options.trace), outputs.Add("--wav", options.wav),
                             outputs.Add("--png", options.png), outputs.Add("--screen", options.screen),
                             outputs.Add("--png-4x3", options.png_4x3)};
  RefuseOutputsOnStdout(display, files);
  std::optional<WavWriter> wav;
  if (files.wav != nullptr) {
    try {
      wav.emplace(files.wav->stream());
    } catch (const std::runtime_error& e) {
      WriterFailed(*files.wav, e.what());
    }
  }
  if (stopping()) return signals.stop_code();

  PassEnvironment();
  // Every stop of the process (Ctrl-Z, a background job touching the
  // terminal, SIGSTOP) is left out of the emulated clock.
  if (!options.fast) signals.WatchStops();
  PcConfig config;
  config.real_time = !options.fast;
  config.stops = &SignalRouting::stops();
  config.card = options.card;
  EmulatedPc pc(config);
  // A failed write cannot be mended by running on: the run ends there, and
  // the error is reported as the outputs are finished.
  outputs.OnWriteError([&pc] { pc.RequestStop(2); });
  // Nothing may reach the PC once it is gone, however Run is left.
  struct ForgetPc {
    OutputSet& outputs;
    SignalRouting& signals;
    ~ForgetPc() {
      outputs.OnWriteError(nullptr);
      signals.Detach();
    }
  } forget_pc{outputs, signals};

  std::optional<TraceLog> trace;
  if (files.trace != nullptr) {
    trace.emplace(files.trace->stream());
    pc.SetTrace(&*trace);
  }

  std::unique_ptr<LiveAudio> live;
  if (options.live_audio) {
    std::string why;
    {
      // SDL's audio thread is started with the signals held, so that they
      // all reach this thread.
      const SignalsHeld held;
      live = LiveAudio::Open(&why);
    }
    if (!live) std::fprintf(stderr, "kvillerbo: no audio device (%s); the show runs silent\n", why.c_str());
  }
  if (Gf1Card* card = pc.card()) {
    if (wav) card->AddSink(&*wav);
    if (live) card->AddSink(live.get());
  }

  std::optional<TerminalSession> terminal;
  std::optional<TerminalView> view;
  if (window) window->Attach(pc);
  if (display == DisplayMode::kTerminal) {
    terminal.emplace(STDOUT_FILENO);
    view.emplace(pc.vga(), *terminal);
    view->WatchBreak(pc.keyboard());
    pc.on_screen_change = [&view] { view->Changed(); };
    pc.on_delay = [&view](uint16_t) { view->Settle(); };
    view->Draw();
    // The terminal going away or failing ends the run.
    pc.on_wait_slice = [&view, &terminal, &pc] {
      view->Settle();
      if (terminal->WriteError() != 0) pc.RequestStop(2);
    };
  } else if (WritesStdout(display)) {
    pc.on_event = [&pc](std::string_view event) {
      constexpr std::string_view kLine = "line ";
      if (event.substr(0, kLine.size()) != kLine) return;
      event.remove_prefix(kLine.size());
      if (!WriteStdout(std::string(event) + "\n")) pc.RequestStop(2);
    };
    pc.on_wait_slice = [&pc, window_slice = std::move(pc.on_wait_slice)] {
      if (window_slice) window_slice();
      if (StdoutReaderGone()) pc.RequestStop(2);
    };
  }

  signals.Attach(pc);
  const uint8_t code = RunProgram(pc);
  signals.Detach();
  pc.on_screen_change = nullptr;
  pc.on_delay = nullptr;
  pc.on_wait_slice = nullptr;

  // Up to the moment the last output is put in place, a stop wins: quiet at
  // once, and the outputs' staging files are removed on the way out.
  const auto cut_short = [&] {
    if (live) live->Silence();
    return signals.stop_code();
  };
  if (stopping()) return cut_short();
  if (live) live->Drain(std::chrono::milliseconds(500));
  if (window) window->Linger(std::chrono::seconds(1));
  if (stopping()) return cut_short();
  if (terminal) {
    if (terminal->WriteError() != 0) StdoutFailed(terminal->WriteError());
    terminal->Restore();
    for (const std::string& line : TextScreenLines(pc.vga())) {
      if (!line.empty()) WriteStdout(line + "\n");
    }
  }
  // A failed write ended the run: that is the news.
  if (pc.stop_requested()) outputs.Finish();
  if (StdoutError() != 0) StdoutFailed(StdoutError());
  WriteOutputs(pc, files, wav, options.window);
  outputs.Finish();
  const SignalsHeld held;
  if (stopping()) return signals.stop_code();
  outputs.Rename();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  FrontendOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const OptionError& e) {
    std::fprintf(stderr, "kvillerbo: %s (see --help)\n", e.what());
    return 2;
  }
  if (options.help || options.version) {
    // SIGPIPE would end the process without a word.
    signal(SIGPIPE, SIG_IGN);
    const std::string text =
        options.help ? HelpText()
                     : std::string("kvillerbo ") + KV_VERSION + "\n" +
                           "Copyright (c) 2026 The Kvillerbo nummer 1 authors\n"
                           "Licence: MIT. The text mode's glyphs, from Terminus Font, are under the\n"
                           "SIL Open Font License 1.1.\n"
                           "This is free software: you are free to change and pass it on.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n";
    if (WriteStdout(text)) return 0;
    std::fprintf(stderr, "kvillerbo: cannot write stdout: %s\n", std::strerror(StdoutError()));
    return 2;
  }
  // Before any file or device is opened, so that no signal is lost and none
  // leaves anything behind.
  SignalRouting signals;
  int code = 1;
  try {
    code = Run(options, signals);
  } catch (const OutputError& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    code = 2;
  } catch (const DisplayUnavailable& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    code = 2;
  } catch (const OutputInterrupted&) {
    code = signals.stop_code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    code = 1;
  }
  DiscardTypedInput();
  return code;
}
