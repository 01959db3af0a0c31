// The steps of one run of the show, in order: the display and the outputs
// first (a bad output ends the run before the PC exists), then the PC and
// its sound, the program with the display's hooks, the end of the show, and
// the recordings, put in place unless a stop came first.
#include "platform/host/frontend/run/frontend_run.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "emulator/gf1/gf1_line_out.h"
#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/run_program.h"
#include "emulator/trace_log.h"
#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/png_images.h"
#include "platform/host/frontend/outputs/quoted_name.h"
#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/outputs/stdout_writer.h"
#include "platform/host/frontend/outputs/text_screen.h"
#include "platform/host/frontend/outputs/wav_writer.h"
#include "platform/host/frontend/run/display_mode.h"
#include "platform/host/frontend/terminal/terminal_abilities.h"
#include "platform/host/frontend/terminal/terminal_session.h"
#include "platform/host/frontend/terminal/terminal_view.h"
#include "platform/host/frontend/window/live_audio.h"
#include "platform/host/frontend/window/server_watch.h"
#include "platform/host/frontend/window/show_window.h"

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
    throw OutputError(file->option() +
                      ": the graphics screen was never shown; no output file written");
  }
  if (!write(file->stream(), *frame)) WriterFailed(*file, "libpng failed");
}

// The outputs' contents, complete in their staging files.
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
    return WriteFourByThreePng(out, frame, window.scale, window.scaling);
  });
  if (files.screen != nullptr) std::fputs(TextScreenDump(pc.vga()).c_str(), files.screen->stream());
}

// The null device takes anything, so it may be stdout and an output at once.
bool IsNullDevice(const struct stat& info) {
  return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
}

// An output that is stdout itself (/dev/stdout, or the file stdout goes to)
// cannot share it with a display that writes there.
void RefuseOutputsOnStdout(DisplayMode display, const OutputFiles& files) {
  struct stat out {};
  if (!WritesStdout(display) || fstat(STDOUT_FILENO, &out) != 0 || IsNullDevice(out)) return;
  for (const OutputFile* file : {files.trace, files.wav, files.png, files.screen, files.png_4x3}) {
    if (file != nullptr && file->Is(out)) {
      throw OutputError(
          file->option() + ": cannot write " + QuotedName(file->path()) +
          ": it is stdout, which the display writes to (--display none writes nothing there)");
    }
  }
}

// The host's environment as DOS passes it, with a word when it does not fit.
void PassEnvironment() {
  EnvironmentLeftOut left_out;
  SetProgramEnvironment(BuildEnvironmentBlock(environ, &left_out));
  if (left_out.count == 0) return;
  std::fprintf(
      stderr,
      "kvillerbo: the DOS environment holds %zu bytes: %zu variable%s left out of it (the first: %s)\n",
      kDosEnvironmentBytes, left_out.count, left_out.count == 1 ? "" : "s",
      QuotedName(left_out.first_name).c_str());
}

[[noreturn]] void StdoutFailed(int error) {
  throw OutputError(std::string("cannot write stdout: ") + std::strerror(error));
}

// Nothing may reach the PC once it is gone, however the run is left.
class PcForgotten {
 public:
  PcForgotten(OutputSet& outputs, SignalRouting& signals) : outputs_(outputs), signals_(signals) {}
  ~PcForgotten() {
    outputs_.OnWriteError(nullptr);
    signals_.Detach();
  }
  PcForgotten(const PcForgotten&) = delete;
  PcForgotten& operator=(const PcForgotten&) = delete;

 private:
  OutputSet& outputs_;
  SignalRouting& signals_;
};

// One run. Run() makes its parts step by step; they go in the reverse of
// the members' order: the stdout writer, the terminal view, the sound and
// the trace before the PC (its guard first), the PC before the WAV and the
// outputs, the window last.
class FrontendRun {
 public:
  FrontendRun(const FrontendOptions& options, SignalRouting& signals)
      : options_(options), signals_(signals), outputs_([this] { return Stopping(); }) {}

  int Run() {
    SetUpDisplay();
    OpenOutputs();
    CheckOutputsBesideDisplay();
    StartWav();
    if (Stopping()) return signals_.stop_code();
    StartPc();
    ConnectSound();
    ShowPcOnDisplay();
    const uint8_t code = RunProgramWithHooks();
    if (Stopping()) return CutShort();
    LetShowEnd();
    FinishStdoutLines();
    if (Stopping()) return CutShort();
    GiveBackTerminal();
    WriteRecordings();
    const int outcome = PutRecordingsInPlace(code);
    // Done: closing the window and the sound device waits for no server.
    SetRunOutcome(outcome);
    return outcome;
  }

 private:
  bool Stopping() const { return signals_.stop_code() >= 0; }

  void SetUpDisplay() {
    // SDL's threads are started with the signals held, so that they all
    // reach this thread.
    const SignalsHeld held;
    // A display server that does not answer cannot keep them waiting.
    const HeldSignalsWatched watched;
    window_ = OpenDisplay(options_.display, options_.window, options_.fast,
                          isatty(STDOUT_FILENO) != 0, &display_);
  }

  void OpenOutputs() {
    files_ = {outputs_.Add("--trace", options_.trace), outputs_.Add("--wav", options_.wav),
              outputs_.Add("--png", options_.png), outputs_.Add("--screen", options_.screen),
              outputs_.Add("--png-4x3", options_.png_4x3)};
  }

  void CheckOutputsBesideDisplay() const { RefuseOutputsOnStdout(display_, files_); }

  void StartWav() {
    if (files_.wav == nullptr) return;
    try {
      wav_.emplace(files_.wav->stream());
    } catch (const std::runtime_error& e) {
      WriterFailed(*files_.wav, e.what());
    }
  }

  void StartPc() {
    PassEnvironment();
    // Every stop of the process (Ctrl-Z, a background job touching the
    // terminal, SIGSTOP) is left out of the emulated clock.
    if (!options_.fast) signals_.WatchStops();
    PcConfig config;
    config.real_time = !options_.fast;
    config.stops = &SignalRouting::stops();
    config.card = options_.card;
    pc_.emplace(config);
    // A failed write cannot be mended by running on: the run ends there, and
    // the error is reported as the outputs are finished.
    outputs_.OnWriteError([this] { pc_->RequestStop(2); });
    if (files_.trace != nullptr) {
      trace_.emplace(files_.trace->stream());
      pc_->SetTrace(&*trace_);
    }
  }

  // The card's output to the WAV and to the audio device.
  void ConnectSound() {
    if (options_.live_audio) {
      std::string why;
      live_ = LiveAudio::OpenWithin(
          LiveAudio::kOpenLimit, [this] { return Stopping(); }, &why);
      if (Stopping()) return;
      if (!live_)
        std::fprintf(stderr, "kvillerbo: no audio device (%s); the show runs silent\n",
                     why.c_str());
    }
    if (Gf1Card* card = pc_->card()) {
      if (wav_) card->AddSink(Through(options_.line_out == LineOut::kAll, &*wav_, wav_line_out_));
      if (live_)
        card->AddSink(Through(options_.line_out != LineOut::kNone, live_.get(), live_line_out_));
    }
  }

  // The sink itself, or the line-out stage in front of it.
  static AudioSink* Through(bool lineOut, AudioSink* sink, std::optional<Gf1LineOut>& stage) {
    if (!lineOut) return sink;
    stage.emplace(sink);
    return &*stage;
  }

  void ShowPcOnDisplay() {
    if (window_) window_->Attach(*pc_);
    if (display_ == DisplayMode::kTerminal) {
      const TerminalAbilities abilities = TerminalAbilitiesFromEnvironment();
      terminal_.emplace(STDOUT_FILENO, abilities);
      view_.emplace(pc_->vga(), *terminal_, abilities);
      view_->WatchBreak(pc_->keyboard());
      view_->Draw();
    }
  }

  // What the display does while the program runs.
  PcHooks DisplayHooks() {
    if (view_) return TerminalHooks();
    PcHooks hooks = window_ ? window_->Hooks() : PcHooks{};
    if (WritesStdout(display_)) AddStdoutLines(hooks);
    return hooks;
  }

  PcHooks TerminalHooks() {
    PcHooks hooks;
    hooks.on_delay = [this](uint16_t) { view_->Settle(); };
    // The terminal going away or failing ends the run.
    hooks.on_wait_slice = [this] {
      view_->Settle();
      if (terminal_->WriteError() != 0) pc_->RequestStop(2);
    };
    hooks.on_screen_change = [this] { view_->Changed(); };
    return hooks;
  }

  // The show's lines on stdout, by the writer's thread; stdout failing or
  // its reader gone ends the run.
  void AddStdoutLines(PcHooks& hooks) {
    lines_.emplace();
    // UTF-8, or what the locale's character set has where they go to a
    // terminal.
    const TerminalCharset charset = isatty(STDOUT_FILENO) != 0
                                        ? TerminalAbilitiesFromEnvironment().charset
                                        : TerminalCharset::kUtf8;
    hooks.on_event = [this, charset](const PcEvent& event) {
      if (const auto* line = std::get_if<pc_event::Line>(&event))
        lines_->Write(EncodeText(line->text, charset) + "\n");
    };
    hooks.on_wait_slice = [this, window_slice = std::move(hooks.on_wait_slice)] {
      if (window_slice) window_slice();
      if (StdoutError() != 0 || StdoutReaderGone()) pc_->RequestStop(2);
    };
  }

  // The show's lines all written before the run's end is told; the window
  // stays up and a stop is taken meanwhile.
  void FinishStdoutLines() {
    if (!lines_) return;
    lines_->Flush(
        [this] {
          if (window_) window_->Settle();
          return !Stopping();
        },
        std::chrono::milliseconds(20));
  }

  uint8_t RunProgramWithHooks() {
    const InstalledHooks hooks(*pc_, DisplayHooks());
    signals_.Attach(*pc_);
    const uint8_t code = RunProgram(*pc_);
    signals_.Detach();
    return code;
  }

  // Up to the moment the last output is put in place, a stop wins: quiet at
  // once, and the outputs' staging files are removed on the way out.
  int CutShort() {
    if (live_) live_->Silence();
    return signals_.stop_code();
  }

  // The sound played out and the last screen kept up a while.
  void LetShowEnd() {
    if (live_) live_->Drain(std::chrono::milliseconds(500));
    if (window_) window_->Linger(std::chrono::seconds(1), &SignalRouting::stops());
  }

  // The terminal as it was, with the last screen's lines left on it.
  void GiveBackTerminal() {
    if (!terminal_) return;
    if (terminal_->WriteError() != 0) StdoutFailed(terminal_->WriteError());
    terminal_->Restore();
    const TerminalCharset charset = TerminalAbilitiesFromEnvironment().charset;
    for (const std::string& line : TextScreenLines(pc_->vga())) {
      if (!line.empty()) WriteStdout(EncodeText(line, charset) + "\n");
    }
  }

  void WriteRecordings() {
    // The trace's last lines into its file, before any output is finished.
    if (trace_) trace_->Flush();
    // A failed write ended the run: that is the news.
    if (pc_->stop_requested()) outputs_.Finish();
    if (StdoutError() != 0) StdoutFailed(StdoutError());
    WriteOutputs(*pc_, files_, wav_, options_.window);
    outputs_.Finish();
  }

  int PutRecordingsInPlace(uint8_t code) {
    const SignalsHeld held;
    if (Stopping()) return signals_.stop_code();
    outputs_.Rename();
    return code;
  }

  const FrontendOptions& options_;
  SignalRouting& signals_;
  DisplayMode display_ = DisplayMode::kNone;
  std::unique_ptr<ShowWindow> window_;
  OutputSet outputs_;
  OutputFiles files_{};
  std::optional<WavWriter> wav_;
  std::optional<EmulatedPc> pc_;
  PcForgotten pc_forgotten_{outputs_, signals_};
  std::optional<TraceLog> trace_;
  std::unique_ptr<LiveAudio> live_;
  std::optional<Gf1LineOut> wav_line_out_;
  std::optional<Gf1LineOut> live_line_out_;
  std::optional<TerminalSession> terminal_;
  std::optional<TerminalView> view_;
  std::optional<StdoutWriter> lines_;
};

}  // namespace

int RunFrontend(const FrontendOptions& options, SignalRouting& signals) {
  return FrontendRun(options, signals).Run();
}
