// A card on an ISA bus under a virtual clock, and the few register helpers
// a driver would have, written here from the port map so the tests do not
// lean on the program's own driver.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/clock.h"
#include "emulator/gf1/audio_sink.h"
#include "emulator/gf1/gf1_card.h"
#include "emulator/gf1/gf1_registers.h"
#include "emulator/isa_bus.h"

// The card's pan law for its GF1 mode as its documentation gives it, worked
// out here on its own: a side whose far end is p positions away is
// attenuated by 128 x log2(15 / p) units of the log volume scale, 256 units
// to the octave; at p = 0 it is silent. Pan 0 is hard left, 15 hard right.
inline double DocumentedPanGain(int fromFarEnd) {
  if (fromFarEnd == 0) return 0.0;
  const double units = 128.0 * std::log2(15.0 / fromFarEnd);
  return std::pow(2.0, -units / 256.0);
}
inline double DocumentedPanLeft(int pan) { return DocumentedPanGain(15 - pan); }
inline double DocumentedPanRight(int pan) { return DocumentedPanGain(pan); }

// Keeps everything the card sends, as interleaved stereo.
class CaptureSink : public AudioSink {
 public:
  void Write(const int16_t* interleavedStereo, size_t frames) override {
    samples.insert(samples.end(), interleavedStereo, interleavedStereo + frames * 2);
  }
  size_t frames() const { return samples.size() / 2; }
  int16_t left(size_t frame) const { return samples[frame * 2]; }
  int16_t right(size_t frame) const { return samples[frame * 2 + 1]; }
  std::vector<int16_t> samples;
};

class CardTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kBase = 0x240;

  void InsertCard(uint32_t memoryKb = 1024, uint16_t base = kBase) {
    if (card_) card_->DetachFrom(bus_);
    card_ = std::make_unique<Gf1Card>(clock_, base, memoryKb);
    card_->AttachTo(bus_);
    base_ = base;
  }
  void SetUp() override { InsertCard(); }

  uint16_t Port(uint16_t offset) const { return static_cast<uint16_t>(base_ + offset); }

  void Select(uint8_t reg) { bus_.Out8(Port(0x103), reg); }
  void Voice(uint8_t voice) { bus_.Out8(Port(0x102), voice); }
  void WriteByte(uint8_t reg, uint8_t value) {
    Select(reg);
    bus_.Out8(Port(0x105), value);
  }
  void WriteWord(uint8_t reg, uint16_t value) {
    Select(reg);
    bus_.Out16(Port(0x104), value);
  }
  uint8_t ReadByte(uint8_t reg) {
    Select(reg);
    return bus_.In8(Port(0x105));
  }
  uint16_t ReadWord(uint8_t reg) {
    Select(reg);
    return bus_.In16(Port(0x104));
  }
  void SetDramAddress(uint32_t address) {
    WriteWord(gf1::kDramAddressLow, static_cast<uint16_t>(address & 0xFFFF));
    WriteByte(gf1::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
  }
  void Poke(uint32_t address, uint8_t value) {
    SetDramAddress(address);
    bus_.Out8(Port(0x107), value);
  }
  uint8_t Peek(uint32_t address) {
    SetDramAddress(address);
    return bus_.In8(Port(0x107));
  }
  // A voice address in the Start/End/Current layout.
  void WriteAddress(uint8_t highReg, uint32_t address, uint16_t fraction = 0) {
    WriteWord(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    WriteWord(static_cast<uint8_t>(highReg + 1),
              static_cast<uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
  }
  uint32_t ReadPosition() {
    const uint32_t high = ReadWord(gf1::kCurrentHigh | gf1::kReadOffset);
    const uint32_t low = ReadWord(gf1::kCurrentLow | gf1::kReadOffset);
    return ((high & 0x1FFF) << 7) | (low >> 9);
  }

  // Sets the voice count with the clock still at 0, so frame N of the run
  // falls at N / FrameRateHz() seconds.
  void UseVoices(int voices) {
    ASSERT_EQ(clock_.NowNs(), 0U);
    WriteByte(gf1::kActiveVoices, static_cast<uint8_t>(0xC0 | (voices - 1)));
  }
  // Lets the emulated clock run until exactly frame frames have been rendered.
  void RunToFrame(uint64_t frame) {
    const uint64_t rate = card_->FrameRateHz();
    clock_.WaitUntil((frame * 1'000'000'000ULL + rate - 1) / rate);
    card_->CatchUp();
    ASSERT_EQ(card_->frames_rendered(), frame);
  }
  void RunForSeconds(double seconds) {
    clock_.WaitUntil(clock_.NowNs() + static_cast<uint64_t>(std::llround(seconds * 1e9)));
    card_->CatchUp();
  }

  // One voice set up the way a driver would: addresses, pitch, full volume,
  // pan, then the mode written last (which starts it unless it stops it).
  struct VoiceSetup {
    uint8_t voice = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t current = 0;
    uint16_t frequency = 1024;
    uint16_t volume = 0xFFF0;
    uint8_t pan = 0;
    uint8_t rampControl = gf1::kRcStopped;
    uint8_t control = 0;
  };
  void SetUpVoice(const VoiceSetup& v) {
    Voice(v.voice);
    WriteByte(gf1::kVoiceControl, gf1::kVcStopped | gf1::kVcStop);
    WriteAddress(gf1::kStartHigh, v.start);
    WriteAddress(gf1::kEndHigh, v.end);
    WriteAddress(gf1::kCurrentHigh, v.current);
    WriteWord(gf1::kFrequencyControl, v.frequency);
    WriteWord(gf1::kCurrentVolume, v.volume);
    WriteByte(gf1::kPan, v.pan);
    WriteByte(gf1::kVolumeControl, v.rampControl);
    WriteByte(gf1::kVoiceControl, v.control);
  }
  // The raw 29-bit position: address << 9 | fraction.
  uint32_t ReadRawPosition() {
    const uint32_t high = ReadWord(gf1::kCurrentHigh | gf1::kReadOffset);
    const uint32_t low = ReadWord(gf1::kCurrentLow | gf1::kReadOffset);
    return ((high & 0x1FFF) << 16) | low;
  }
  // Out of reset first, as a driver does: the DAC and IRQ enables stick
  // only when written while the chip runs.
  void Run(uint8_t reset = gf1::kResetRun | gf1::kResetDacEnable) {
    WriteByte(gf1::kReset, gf1::kResetRun);
    WriteByte(gf1::kReset, reset);
  }
  void Listen() { card_->AddSink(&sink_); }

  CaptureSink sink_;
  VirtualClock clock_;
  IsaBus bus_;
  std::unique_ptr<Gf1Card> card_;
  uint16_t base_ = kBase;
};
