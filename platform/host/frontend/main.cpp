// kvillerbo: runs the show on the emulated PC and shows it to a person in a
// window or the terminal (or prints its lines when there is neither), with
// live sound, and writes the requested recordings of the run.
//
// Exit codes: the show's own (0, or 255 after a Ctrl-Break); 255 after a
// second Ctrl-C and 128 + signal after SIGTERM, SIGHUP or SIGQUIT (the run
// is cut short and no output file is written); 2 for a bad option or an
// output that cannot be written; 1 when anything else fails.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "platform/host/frontend/show_window.h"
#include "platform/host/frontend/signal_routing.h"
#include "platform/host/frontend/terminal_session.h"
#include "platform/host/frontend/terminal_view.h"
#include "platform/host/frontend/text_screen.h"
#include "platform/host/gf1/wav_writer.h"
#include "platform/host/host_pc.h"
#include "platform/host/pc/run_program.h"
#include "platform/host/trace_log.h"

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
  throw OutputError(file.option() + ": cannot write " + file.path() + ": " + what);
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

// A picture output of the frame shown last, or none (with a word on stderr)
// when the graphics screen was never shown.
template <typename Write>
void WritePicture(EmulatedPc& pc, OutputSet& outputs, OutputFile* file, Write write) {
  if (file == nullptr) return;
  std::optional<GraphicsFrame> current;
  if (const GraphicsFrame* frame = ShownPicture(pc, current)) {
    if (!write(file->stream(), *frame)) WriterFailed(*file, "libpng failed");
  } else {
    std::fprintf(stderr, "kvillerbo: %s: the graphics screen was never shown; no file written\n",
                 file->option().c_str());
    outputs.Drop(file);
  }
}

void WriteOutputs(EmulatedPc& pc, OutputSet& outputs, const OutputFiles& files, std::optional<WavWriter>& wav,
                  const WindowOptions& window) {
  if (wav) {
    try {
      wav->Finish();
    } catch (const std::runtime_error& e) {
      WriterFailed(*files.wav, e.what());
    }
  }
  WritePicture(pc, outputs, files.png, WriteIndexedPng);
  WritePicture(pc, outputs, files.png_4x3, [&window](std::FILE* out, const GraphicsFrame& frame) {
    return WriteFourByThreePng(out, frame, window);
  });
  if (files.screen != nullptr) std::fputs(TextScreenDump(pc.vga()).c_str(), files.screen->stream());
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
  std::optional<WavWriter> wav;
  if (files.wav != nullptr) {
    try {
      wav.emplace(files.wav->stream());
    } catch (const std::runtime_error& e) {
      WriterFailed(*files.wav, e.what());
    }
  }
  if (stopping()) return signals.stop_code();

  SetHostEnvironment(BuildEnvironmentBlock(environ));
  PcConfig config;
  config.real_time = !options.fast;
  config.stopped_ns = &SignalRouting::stopped_ns();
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
    pc.on_wait_slice = [&view] { view->Settle(); };
    view->Draw();
  } else {
    pc.on_event = [](std::string_view event) {
      constexpr std::string_view kLine = "line ";
      if (event.substr(0, kLine.size()) != kLine) return;
      event.remove_prefix(kLine.size());
      std::fwrite(event.data(), 1, event.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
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
    terminal->Restore();
    for (const std::string& line : TextScreenLines(pc.vga())) {
      if (!line.empty()) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  // A failed write ended the run: that is the news.
  if (pc.stop_requested()) outputs.Finish();
  WriteOutputs(pc, outputs, files, wav, options.window);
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
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kvillerbo %s\n%s", KV_VERSION,
                "Copyright (c) 2026 The Kvillerbo nummer 1 authors\n"
                "Licence: MIT. The text mode's glyphs, from Terminus Font, are under the\n"
                "SIL Open Font License 1.1.\n"
                "This is free software: you are free to change and pass it on.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
    return 0;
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
