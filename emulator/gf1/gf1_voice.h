// One of the GF1's 32 voices: its registers, its address engine (position,
// loops, direction) and its volume ramp, run a chunk of frames at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/gf1/gf1_registers.h"

class Gf1Dram;
struct Gf1MixTables;

class Gf1Voice {
 public:
  // Raw register access by write number 0x00..0x0D; 8-bit registers use
  // the low byte. Current Address and Current Volume read back live.
  void Write(uint8_t reg, uint16_t value);
  uint16_t Read(uint8_t reg) const;

  // Runs frames frames, adding this voice's output (16-bit sample scale)
  // to left/right. As on the real chip, a stopped voice still sounds: its
  // position stands still, and the sample there (interpolated by the
  // fraction, as when playing) is mixed at the current volume and pan every
  // frame, so a driver silences a voice by its volume. Stretches where
  // neither counter meets a bound go through the run loops.
  void Render(const Gf1Dram& dram, const Gf1MixTables& tables, float* left, float* right,
              int frames);
  // The same, one frame at a time: what Render must match, for tests and
  // benchmarks.
  void RenderPerFrame(const Gf1Dram& dram, const Gf1MixTables& tables, float* left, float* right,
                      int frames);

  // What the model's reset does to a voice: voice and ramp stopped (every
  // other control bit and the IRQs cleared), volume 0, pan 7 (the left of
  // the two middle positions), as real cards are seen to do. Addresses,
  // frequency and the ramp's rate and bounds stay, as in DOSBox-X; what the
  // real chip does with them is not known (gus/README.md).
  void Reset() {
    control_ = gf1::kVcStopped;
    volume_control_ = gf1::kRcStopped;
    volume_ = 0;
    pan_ = 7;
  }

  bool wave_irq_pending() const { return (control_ & gf1::kVcIrqPending) != 0; }
  bool ramp_irq_pending() const { return (volume_control_ & gf1::kRcIrqPending) != 0; }
  void ClearIrqs() {
    control_ &= static_cast<uint8_t>(~gf1::kVcIrqPending);
    volume_control_ &= static_cast<uint8_t>(~gf1::kRcIrqPending);
  }

  // The position: the 20-bit sample address above 9 fraction bits, which is
  // exactly Current High (bits 12..0) above Current Low.
  static constexpr uint32_t kPositionMask = 0x1FFFFFFF;
  static constexpr int kFractionBits = 9;
  // The volume counter: the 12-bit index above 9 fraction bits, fine enough
  // for the slowest ramp rate (1/512 index step per frame).
  static constexpr int kVolumeFractionBits = 9;

 private:
  bool WaveRunning() const { return (control_ & (gf1::kVcStopped | gf1::kVcStop)) == 0; }
  bool RampRunning() const { return (volume_control_ & (gf1::kRcStopped | gf1::kRcStop)) == 0; }
  struct Bounds {
    uint32_t start;
    uint32_t end;
  };
  // What a render keeps from frame to frame.
  struct Mix {
    float to_left;
    float to_right;
    float gain;  // the volume table at the current volume
  };
  Mix StartRender(const Gf1MixTables& tables);
  // The rest of a chunk of a stopped voice: its held sample, the ramp (if
  // running) moving the volume.
  void RenderHeld(const Gf1Dram& dram, const Gf1MixTables& tables, Mix& mix, float* left,
                  float* right, int frames);
  // One frame as the chip runs it, both counters checked against their bounds.
  void Frame(const Gf1Dram& dram, const Gf1MixTables& tables, const Bounds& bounds, Mix& mix,
             float& left, float& right);
  // Frames from now in which a counter's step cannot meet its bound (nor
  // leave the position's range).
  int FreeWaveFrames(const Bounds& bounds) const;
  int FreeRampFrames() const;
  uint32_t RampDelta() const;
  // frames frames of the wave through a run loop, if its samples lie in
  // fitted memory; false if not (nothing done).
  bool WaveRun(const Gf1Dram& dram, const Mix& mix, const float* gains, float* left, float* right,
               int frames);
  int32_t SampleAt(const Gf1Dram& dram) const;
  void StepPosition(const Bounds& bounds);
  void PositionBound(const Bounds& bounds, bool forward, uint32_t overshoot, uint32_t unbounded);
  void StepVolume();

  static uint32_t Bound(uint16_t high, uint16_t low) {
    return (static_cast<uint32_t>(high & 0x1FFF) << 16) | low;
  }

  uint8_t control_ = gf1::kVcStopped;
  uint16_t frequency_ = 0;
  uint16_t start_high_ = 0;
  uint16_t start_low_ = 0;
  uint16_t end_high_ = 0;
  uint16_t end_low_ = 0;
  uint8_t ramp_rate_ = 0;
  uint8_t ramp_start_ = 0;
  uint8_t ramp_end_ = 0;
  uint32_t volume_ = 0;    // index << 9 | fraction
  uint32_t position_ = 0;  // address << 9 | fraction
  uint8_t pan_ = 7;
  uint8_t volume_control_ = gf1::kRcStopped;
};
