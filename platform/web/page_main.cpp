// The web page's program start: one run of the show on an emulated PC whose
// clock is the page's audio clock, its screen on the canvas and its sound
// through Web Audio. The page loads a fresh module for every run, as DOS
// loads the program afresh, so the program's state starts as a new
// process's does.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/gf1/gf1_line_out.h"
#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "emulator/pc/run_program.h"
#include "platform/web/audio_clock.h"
#include "platform/web/canvas_view.h"
#include "platform/web/text_mirror.h"
#include "platform/web/web_audio_sink.h"

namespace {

std::unique_ptr<AudioClock> g_clock;
std::unique_ptr<EmulatedPc> g_pc;
CanvasView g_view;
TextMirror g_text;
WebAudioSink g_sink;
// The page plays the card's line-out stage, as a card's speakers heard it.
std::optional<Gf1LineOut> g_line_out;
bool g_running = false;

void Paint() {
  if (!g_pc) return;
  g_view.Paint(g_pc->vga(), std::chrono::nanoseconds(g_pc->clock().NowNs()));
  g_text.Update(g_pc->vga());
}

// For a call the page makes into the module while the run is suspended: it
// must not suspend itself, so its clock readings do not yield.
class NoYieldInCall {
 public:
  NoYieldInCall() : allowed_(g_running) {
    if (g_clock) g_clock->AllowYield(false);
  }
  ~NoYieldInCall() {
    if (g_clock) g_clock->AllowYield(allowed_);
  }
  NoYieldInCall(const NoYieldInCall&) = delete;
  NoYieldInCall& operator=(const NoYieldInCall&) = delete;

 private:
  bool allowed_;
};

}  // namespace

extern "C" {

// Runs the show once and returns its exit code. cardKb 0: no card; else
// 256, 512, 768 or 1024 at port. ultrasnd: the ULTRASND variable's value,
// or null for none. 1 if the machine cannot be built.
EMSCRIPTEN_KEEPALIVE int kv_run(int cardKb, int port, const char* ultrasnd, int width, int height) {
  PcConfig config;
  if (cardKb == 0) {
    config.card.reset();
  } else {
    config.card = CardConfig{static_cast<uint16_t>(port), static_cast<uint32_t>(cardKb)};
  }
  std::vector<std::string> entries;
  if (ultrasnd != nullptr) entries.push_back(std::string("ULTRASND=") + ultrasnd);
  std::vector<const char*> pointers;
  for (const std::string& entry : entries) pointers.push_back(entry.c_str());
  pointers.push_back(nullptr);
  SetProgramEnvironment(BuildEnvironmentBlock(pointers.data()));

  g_view.Resize(width, height);
  try {
    g_clock = std::make_unique<AudioClock>();
    config.clock = g_clock.get();
    g_pc = std::make_unique<EmulatedPc>(config);
  } catch (const std::exception&) {
    return 1;
  }
  if (Gf1Card* card = g_pc->card()) {
    g_line_out.emplace(&g_sink);
    card->AddSink(&*g_line_out);
  }
  g_text.Reset();
  PcHooks hooks;
  hooks.on_delay = [](uint16_t) { Paint(); };
  hooks.on_wait_slice = [] { Paint(); };
  hooks.on_screen_change = [] {
    g_view.Changed();
    g_text.Changed();
  };
  uint8_t code = 0;
  {
    const InstalledHooks installed(*g_pc, std::move(hooks));
    g_running = true;
    g_clock->AllowYield(true);
    code = RunProgram(*g_pc);
    g_clock->AllowYield(false);
    g_running = false;
  }
  Paint();
  return code;
}

// Ctrl-Break (Stop, Ctrl-C) on the page; a second one while the first is
// pending ends the run at once (exit code 255). 1: a break is now pending;
// 2: the run ends; 0: nothing (no run, or the program takes no breaks yet).
EMSCRIPTEN_KEEPALIVE int kv_ctrl_break() {
  if (!g_pc || !g_running) return 0;
  const NoYieldInCall no_yield;
  if (g_pc->CtrlBreakPending()) {
    g_pc->RequestStop(255);
    return 2;
  }
  g_pc->PressCtrlBreak();
  return g_pc->CtrlBreakPending() ? 1 : 0;
}

// The canvas's size in its own pixels; the screen is drawn anew at once.
EMSCRIPTEN_KEEPALIVE void kv_resize(int width, int height) {
  const NoYieldInCall no_yield;
  g_view.Resize(width, height);
  g_view.Changed();
  Paint();
}

// still 1: nothing on the screen blinks (the page's reader asks for reduced
// motion); 0: the VGA's blink. Kept for every run of this module.
EMSCRIPTEN_KEEPALIVE void kv_still(int still) {
  const NoYieldInCall no_yield;
  g_view.SetStill(still != 0);
  Paint();
}

}  // extern "C"
