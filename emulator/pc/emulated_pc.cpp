// The emulated PC's BIOS services, waits and trace.
#include "emulator/pc/emulated_pc.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "emulator/cp437.h"
#include "emulator/pc/bios_ticks.h"
#include "emulator/trace_log.h"
#include "machine/machine.h"

namespace {

// Calls from the program act on the VGA, keyboard and clock that the PC holds. Drawing calls
// change the VGA first and then tell the host through ScreenChanged, while events pass through
// ReportEvent to the trace and the host's hook. Delay waits on the clock in slices, between which
// the card catches up and a stop request can end the run. InstalledHooks puts the host's callbacks
// in place for one scope.
bool CardPortValid(uint16_t port) { return port >= 0x210 && port <= 0x260 && (port & 0x0F) == 0; }

}  // namespace

EmulatedPc::EmulatedPc(const PcConfig& config) {
  // The clock is settled first because the card is built on it. A caller's clock leaves own_clock_
  // empty, so it is not destroyed with the PC.
  if (config.clock != nullptr) {
    clock_ = config.clock;
  } else {
    if (config.real_time) {
      own_clock_ = std::make_unique<RealClock>(config.stops);
    } else {
      own_clock_ = std::make_unique<VirtualClock>();
    }
    clock_ = own_clock_.get();
  }
  if (config.card) {
    if (!CardPortValid(config.card->base_port)) {
      throw std::invalid_argument("no card base port " + std::to_string(config.card->base_port));
    }
    card_ = std::make_unique<Gf1Card>(*clock_, config.card->base_port, config.card->memory_kb);
    card_->AttachTo(bus_);
    // What the card has nothing behind is an event: in the trace, after the
    // line of the write that made it, before the line of the read.
    card_->SetUnknownListener([this](const Gf1UnknownAccess& access) { ReportEvent(access); });
  }
  vga_.dac().AttachTo(bus_);
  vga_.SetMode(config.video_mode);
  if (vga_.text_mode()) {
    // The default row count loads no font. For others, zero is ruled out before the division, and
    // the rows are read back because the division rounds down: on 400 lines, 27 rows would give a
    // 14-line font, which makes 28 rows and is refused.
    if (config.text_rows != VgaScreen::kRows &&
        (config.text_rows == 0 ||
         !vga_.LoadTextFont(static_cast<uint8_t>(VgaScreen::kTextLines / config.text_rows)) ||
         vga_.rows() != config.text_rows)) {
      throw std::invalid_argument("no text screen of " + std::to_string(config.text_rows) +
                                  " rows");
    }
    vga_.FillText(config.fill_character, config.fill_attribute);
  }
  vga_.SetCursor(config.cursor_row, config.cursor_column);
  // Set after the starting mode and fill, so colour changes made during set-up don't reach
  // ScreenChanged through this callback.
  vga_.dac().on_change = [this] { ScreenChanged(); };
  HoldTick(config.tick_held);
}

EmulatedPc::~EmulatedPc() {
  // The bus holds plain pointers to the card, so they are taken out while both still exist; card_
  // is declared after bus_ and is destroyed before it.
  if (card_) card_->DetachFrom(bus_);
}

void EmulatedPc::SetTrace(TraceLog* trace) {
  trace_ = trace;
  bus_.SetTrace(trace);
}

void EmulatedPc::SetVideoMode(uint8_t mode, bool fromConsole) {
  if (!fromConsole) ReportEvent(pc_event::VideoMode{mode});
  // The copy is made before SetMode can change the pixels or palette. Bit 7 of the requested mode
  // is masked off, so asking for 0x93 counts as staying in 0x13 and takes no copy.
  if (vga_.mode() == VgaScreen::kGraphicsMode && (mode & 0x7F) != VgaScreen::kGraphicsMode) {
    last_graphics_frame_ = GraphicsFrame{vga_.frame_buffer(), vga_.dac().table()};
  }
  vga_.SetMode(mode);
  ScreenChanged();
}

void EmulatedPc::GetCursor(uint8_t* row, uint8_t* column) {
  *row = vga_.cursor_row();
  *column = vga_.cursor_column();
}

uint16_t EmulatedPc::ReadCell() {
  if (!vga_.text_mode()) return 0;
  return vga_.Cell(vga_.cursor_row(), vga_.cursor_column());
}

void EmulatedPc::WriteCell(uint8_t character, uint8_t attribute) {
  // A graphics mode has no cells: the write is dropped and no screen change is counted.
  if (!vga_.text_mode()) return;
  vga_.SetCell(vga_.cursor_row(), vga_.cursor_column(), character, attribute);
  ScreenChanged();
}

void EmulatedPc::ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                          uint8_t bottom, uint8_t right) {
  if (!vga_.text_mode()) return;
  vga_.ScrollUp(lines, attribute, top, left, bottom, right);
  ScreenChanged();
}

void EmulatedPc::FrameBufferWrite(uint16_t offset, uint8_t colour) {
  vga_.FrameBufferWrite(offset, colour);
  ScreenChanged();
}

void EmulatedPc::FrameBufferFill(uint8_t colour) {
  vga_.FrameBufferFill(colour);
  ScreenChanged();
}

uint32_t EmulatedPc::TickCount() { return held_tick_ ? *held_tick_ : BiosTicksAt(clock_->NowNs()); }

void EmulatedPc::HoldTick(bool held) {
  if (!held) {
    held_tick_.reset();
  } else if (!held_tick_) {
    // Holding an already held tick keeps the first value; only a release lets it move again.
    held_tick_ = BiosTicksAt(clock_->NowNs());
  }
}

uint16_t EmulatedPc::TimerCounter0() const {
  __extension__ using Wide = unsigned __int128;
  // The product needs 128 bits: in 64 it would overflow after about 4.3 hours of emulated time.
  const auto periods =
      static_cast<uint64_t>(static_cast<Wide>(clock_->NowNs()) * 1193182u / 1000000000u);
  // At 0 periods this is 65536, which the cast turns into 0; after 1 period it is 65534, and after
  // 32768 it is 0 again.
  return static_cast<uint16_t>(0x10000 - (2 * periods) % 0x10000);
}

void EmulatedPc::Delay(uint16_t ms) {
  if (hooks_.on_delay) hooks_.on_delay(ms);
  // Checked before the loop too, so even a wait of 0 ms notices a stop.
  stop_.Check();
  // The end is fixed once, so a slice that overruns shortens the later ones instead of lengthening
  // the whole wait.
  const uint64_t end = clock_->NowNs() + uint64_t{ms} * 1'000'000;
  for (uint64_t now = clock_->NowNs(); now < end; now = clock_->NowNs()) {
    // On a clock that stops exactly where asked, 25 ms goes by in slices of 10, 10 and 5 ms.
    clock_->WaitUntil(std::min(end, now + kDelaySliceNs));
    // The card catches up before the hook runs, so the hook finds it at the present time.
    if (card_) card_->CatchUp();
    if (hooks_.on_wait_slice) hooks_.on_wait_slice();
    stop_.Check();
  }
}

void EmulatedPc::HookCtrlBreak() {
  keyboard_.HookCtrlBreak();
  vectors_restored_ = false;
}

void EmulatedPc::RestoreVectors() {
  keyboard_.Unhook();
  vectors_restored_ = true;
}

bool EmulatedPc::WriteFile(std::string_view name, const uint8_t* data, size_t count) {
  // A second write under the same name replaces the earlier contents; nothing is appended.
  written_files_[std::string(name)] = std::vector<uint8_t>(data, data + count);
  return true;
}

void EmulatedPc::ProgramEvent(MachineEvent event, uint16_t value, const uint8_t* text,
                              uint8_t length) {
  // Wait uses all 16 bits of value, TextMode and Exit its low byte, and Line only the text.
  switch (event) {
    case MachineEvent::Clear: ReportEvent(pc_event::Clear{}); break;
    case MachineEvent::Line: ReportEvent(pc_event::Line{Cp437ToUtf8(text, length)}); break;
    case MachineEvent::Wait: ReportEvent(pc_event::Wait{value}); break;
    case MachineEvent::TextMode:
      ReportEvent(pc_event::TextMode{static_cast<uint8_t>(value)});
      break;
    case MachineEvent::Exit: ReportEvent(pc_event::Exit{static_cast<uint8_t>(value)}); break;
  }
}

void EmulatedPc::ReportEvent(const PcEvent& event) {
  if (trace_ != nullptr) trace_->Event(EventText(event));
  if (hooks_.on_event) hooks_.on_event(event);
}

void EmulatedPc::ScreenChanged() {
  // Counted before the hook runs, so the hook reads the new count.
  ++screen_changes_;
  if (hooks_.on_screen_change) hooks_.on_screen_change();
}

InstalledHooks::InstalledHooks(EmulatedPc& pc, PcHooks hooks) : pc_(pc) {
  // Refused before anything is changed. As the constructor throws, this object's destructor never
  // runs, and the hooks already installed stay in place.
  if (pc.hooks_installed_) throw std::logic_error("the PC has hooks installed already");
  pc.hooks_ = std::move(hooks);
  pc.hooks_installed_ = true;
}

InstalledHooks::~InstalledHooks() {
  pc_.hooks_ = PcHooks{};
  pc_.hooks_installed_ = false;
}
