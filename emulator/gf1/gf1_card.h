// The Gravis UltraSound card on the emulated PC's ISA bus: maps its two
// port ranges to the GF1 chip, keeps the chip's synthesis in step with the
// emulated clock and sends the output, resampled to 44,100 Hz, to sinks
// (README.md in this folder: what it models, and where it is simpler).
//
// Port map (offsets from the base port):
//   base+0x006  IRQ Status       read: 0x20 a wave IRQ, 0x40 a ramp IRQ pending
//   base+0x102  Voice Select     write (low five bits decoded); reads back
//   base+0x103  Register Select  write; reads back
//   base+0x104  Data Low         a 16-bit access carries the whole register;
//                                a byte waits in the latch for the high one
//   base+0x105  Data High        8-bit registers; a 16-bit register's high byte,
//                                which writes it with the latch's low byte
//   base+0x107  DRAM Data        the byte at the address in 0x43/0x44
// Every other port of base+0x000..0x00F and base+0x100..0x10F (mixer, MIDI,
// timers, the board's IRQ/DMA latches) reads 0xFF and drops writes, and is
// reported as undecoded (SetUnknownListener).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "emulator/clock.h"
#include "emulator/gf1/audio_sink.h"
#include "emulator/gf1/gf1_chip.h"
#include "emulator/gf1/gf1_output_converter.h"
#include "emulator/isa_bus.h"

class Gf1Card : public PortDevice {
 public:
  // memoryKb: 256, 512, 768 or 1024 (else std::invalid_argument).
  Gf1Card(const Clock& clock, uint16_t basePort, uint32_t memoryKb);

  // Claims base+0x000..0x00F and base+0x100..0x10F.
  void AttachTo(IsaBus& bus);
  void DetachFrom(IsaBus& bus);
  uint16_t base_port() const { return base_; }

  uint8_t Read8(uint16_t port) override;
  void Write8(uint16_t port, uint8_t value) override;
  // base+0x104 takes a word in one access; other ports split it in two bytes.
  uint16_t Read16(uint16_t port) override;
  void Write16(uint16_t port, uint16_t value) override;

  // --- Audio. Sinks are not owned and must outlive the card's rendering.
  void AddSink(AudioSink* sink);
  // Renders up to the clock's now (every port access does this first);
  // costs one comparison while no frame is due.
  void CatchUp() {
    const uint64_t now_ns = NowNs();
    if (now_ns >= next_frame_ns_) RenderUpTo(now_ns);
  }
  // Renders up to now and pushes the resampler's tail to the sinks: the end
  // of a run.
  void Flush();
  // Chip frames rendered since power-on.
  uint64_t frames_rendered() const { return frames_total_; }

  // --- What the model has nothing behind: a register the card does not
  // have (or has and the model does not model), a port of its ranges it
  // does not decode. Each access is counted and passed to the listener
  // while it is made (before a read returns its value); the emulated PC's
  // trace writes it as "# unknown register 0x7f written", "# unknown
  // register 0x01 read", "# unmodelled register 0x46 written", "# undecoded
  // port 0x0240 read".
  struct UndecodedPorts {
    uint64_t writes = 0;
    uint64_t reads = 0;
    bool operator==(const UndecodedPorts&) const = default;
  };
  void SetUnknownListener(std::function<void(const Gf1UnknownAccess& access)> listener) {
    chip_.SetUnknownListener(std::move(listener));
  }
  const Gf1UnknownRegisters& unknown_registers() const { return chip_.unknown_registers(); }
  const UndecodedPorts& undecoded_ports() const { return undecoded_ports_; }

  // --- Read-only views for tests and tools (no side effects).
  uint8_t DramByte(uint32_t address) const { return chip_.DramByte(address); }
  // Last value written to 0x0E (or 0xCD, 14 voices, set by a reset), 0x41,
  // 0x44, 0x45 or 0x49; 0x4C as the chip keeps it (bits 0..2; the enables
  // clear in reset).
  uint8_t GlobalRegister(uint8_t reg) const { return chip_.GlobalRegister(reg); }
  uint16_t DramAddressLow() const { return chip_.dram_address_low(); }
  // (bits 4..0 of 0x0E) + 1, at least 14.
  int ActiveVoices() const { return chip_.active_voices(); }
  // 617400 / ActiveVoices(), rounded down.
  uint32_t FrameRateHz() const { return chip_.frame_rate_hz(); }
  uint8_t SelectedVoice() const { return chip_.selected_voice(); }
  // Register 0x00..0x0D of a voice (8-bit registers in the low byte).
  uint16_t VoiceRegister(int voice, uint8_t reg) const { return chip_.VoiceRegister(voice, reg); }
  bool IrqLineAsserted() const { return chip_.IrqLineAsserted(); }

 private:
  static constexpr int kChunkFrames = 512;
  // The converter is fed at least this many frames at a time (or what is
  // left at a flush or a rate change): libsoxr costs more a frame in small
  // blocks, and at real speed a catch-up renders only a few frames. 256
  // frames are 13 ms at the slowest rate (19,293 Hz).
  static constexpr size_t kFeedFrames = 256;

  uint64_t NowNs() const {
    return now_ns_location_ != nullptr ? *now_ns_location_ : clock_.NowNs();
  }
  // Whether CatchUp may have frames to render, without a call: always for
  // a clock that moves by itself.
  bool MayBeBehind() const {
    return now_ns_location_ == nullptr || *now_ns_location_ >= next_frame_ns_;
  }
  [[gnu::noinline]] void CatchUpThenWrite8(uint16_t port, uint8_t value);
  void Write8Now(uint16_t port, uint8_t value);
  [[gnu::noinline, gnu::cold]] void UndecodedPortWritten(uint16_t port);
  [[gnu::noinline, gnu::cold]] uint8_t UndecodedPortRead(uint16_t port);
  void ReportPort(uint16_t port, bool written);
  // A word to Data Low.
  [[gnu::noinline]] void CatchUpThenWriteData(uint16_t value);
  void WriteDataNow(uint16_t value);
  void RenderUpTo(uint64_t now_ns);
  void RenderFrames(uint64_t frames);
  // Hands the frames waiting to the converter, and its output to the sinks.
  void Feed();
  // Feed, then the converter's tail.
  void DrainConverter();
  void Emit(const int16_t* interleaved, size_t frames);
  // A data write while Active Voices or Reset is selected.
  void WriteActiveVoices8(uint16_t offset, uint8_t value);
  void WriteActiveVoices16(uint16_t value);
  void ActiveVoicesWritten();
  void RestartTiming(uint64_t now_ns);
  // When the frame after the ones rendered falls due.
  void ScheduleNextFrame();

  const Clock& clock_;
  const uint64_t* now_ns_location_;
  uint16_t base_;
  Gf1Chip chip_;
  std::vector<AudioSink*> sinks_;
  Gf1OutputConverter converter_;

  // Frames owed are counted from the last frame-rate change.
  uint32_t rate_hz_;
  uint64_t epoch_ns_ = 0;
  uint64_t frames_since_epoch_ = 0;
  uint64_t next_frame_ns_ = 0;
  uint64_t frames_total_ = 0;

  std::vector<float> left_;
  std::vector<float> right_;
  // Mixed frames waiting for the converter, interleaved, full scale +-1.0.
  std::vector<float> pending_;
  size_t pending_frames_ = 0;
  uint64_t pending_first_ = 0;  // the first pending frame's number since the epoch
  std::vector<int16_t> output_;
  UndecodedPorts undecoded_ports_;
};
