// kvillerbo: runs the show on the emulated PC and shows it to a person in
// the terminal (or prints its lines when stdout is not a terminal), with
// live sound, and writes the requested recordings of the run.
//
// Exit codes: the show's own (0, or 255 after a Ctrl-Break); 255 after a
// second Ctrl-C and 128 + signal after SIGTERM or SIGHUP (the run is cut
// short and no output file is written); 2 for a bad option or an output
// that cannot be created; 1 when the run or writing an output fails.
#include <unistd.h>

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

// Thrown before the run when an output cannot be created.
struct OutputUnwritable {
  std::string message;
};

struct Outputs {
  std::optional<OutputFile> trace;
  std::optional<OutputFile> wav;
  std::optional<OutputFile> png;
  std::optional<OutputFile> screen;
  std::optional<OutputFile> png_4x3;
};

void Open(std::optional<OutputFile>& file, const std::string& path, const char* option) {
  if (path.empty()) return;
  try {
    file.emplace(path);
  } catch (const std::runtime_error& e) {
    throw OutputUnwritable{std::string(option) + ": " + e.what()};
  }
}

// The picture as the audience last saw it.
const GraphicsFrame* ShownPicture(EmulatedPc& pc, std::optional<GraphicsFrame>& current) {
  if (pc.vga().mode() == VgaScreen::kGraphicsMode) {
    current = GraphicsFrame{pc.vga().frame_buffer(), pc.vga().dac().table()};
    return &*current;
  }
  return pc.last_graphics_frame() ? &*pc.last_graphics_frame() : nullptr;
}

void WriteOutputs(EmulatedPc& pc, Outputs& outputs, WavWriter* wav, const WindowOptions& window) {
  if (outputs.trace) outputs.trace->Commit();
  if (outputs.wav) {
    wav->Finish();
    outputs.wav->Commit();
  }
  if (outputs.png) {
    std::optional<GraphicsFrame> current;
    if (const GraphicsFrame* frame = ShownPicture(pc, current)) {
      if (!WriteIndexedPng(outputs.png->stream(), *frame)) {
        throw std::runtime_error("writing " + outputs.png->path() + ": libpng failed");
      }
      outputs.png->Commit();
    } else {
      outputs.png->Discard();
      std::fprintf(stderr, "kvillerbo: --png: the graphics screen was never shown; no file written\n");
    }
  }
  if (outputs.png_4x3) {
    std::optional<GraphicsFrame> current;
    WriteFourByThreePng(*outputs.png_4x3, ShownPicture(pc, current), window);
  }
  if (outputs.screen) {
    std::fputs(TextScreenDump(pc.vga()).c_str(), outputs.screen->stream());
    outputs.screen->Commit();
  }
}

int Run(const FrontendOptions& options) {
  // Outlives the trace stream that uses it.
  std::vector<char> trace_buffer(1 << 20);
  DisplayMode display = DisplayMode::kNone;
  std::unique_ptr<ShowWindow> window =
      OpenDisplay(options.display, options.window, options.fast, isatty(STDOUT_FILENO) != 0, &display);
  Outputs outputs;
  Open(outputs.trace, options.trace, "--trace");
  Open(outputs.wav, options.wav, "--wav");
  Open(outputs.png, options.png, "--png");
  Open(outputs.screen, options.screen, "--screen");
  Open(outputs.png_4x3, options.png_4x3, "--png-4x3");
  std::optional<WavWriter> wav;
  if (outputs.wav) {
    outputs.wav->CloseStream();
    try {
      wav.emplace(outputs.wav->temporary_path());
    } catch (const std::runtime_error& e) {
      throw OutputUnwritable{std::string("--wav: ") + e.what()};
    }
  }

  SetHostEnvironment(BuildEnvironmentBlock(environ));
  PcConfig config;
  config.real_time = !options.fast;
  config.card = options.card;
  EmulatedPc pc(config);

  std::optional<TraceLog> trace;
  if (outputs.trace) {
    std::setvbuf(outputs.trace->stream(), trace_buffer.data(), _IOFBF, trace_buffer.size());
    trace.emplace(outputs.trace->stream());
    pc.SetTrace(&*trace);
  }

  std::unique_ptr<LiveAudio> live;
  if (options.live_audio) {
    std::string why;
    live = LiveAudio::Open(&why);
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

  SignalRouting signals(pc);
  const uint8_t code = RunProgram(pc);
  pc.on_screen_change = nullptr;
  pc.on_delay = nullptr;
  pc.on_wait_slice = nullptr;

  if (pc.stop_requested()) {
    // Cut short: quiet at once, nothing written (the destructors remove the
    // temporary files).
    if (live) live->Silence();
    return code;
  }
  if (live) live->Drain(std::chrono::milliseconds(500));
  if (window) window->Linger(std::chrono::seconds(1));
  if (terminal) {
    terminal->Restore();
    for (const std::string& line : TextScreenLines(pc.vga())) {
      if (!line.empty()) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  WriteOutputs(pc, outputs, wav ? &*wav : nullptr, options.window);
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
    std::printf("kvillerbo %s\n", KV_VERSION);
    return 0;
  }
  try {
    return Run(options);
  } catch (const OutputUnwritable& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.message.c_str());
    return 2;
  } catch (const DisplayUnavailable& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvillerbo: %s\n", e.what());
    return 1;
  }
}
