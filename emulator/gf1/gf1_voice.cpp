// A voice's registers, address engine and volume ramp; rendering runs
// the stretches between bounds through the run loops.
#include "emulator/gf1/gf1_voice.h"

#include <algorithm>

#include "emulator/gf1/gf1_dram.h"
#include "emulator/gf1/gf1_mix_tables.h"
#include "emulator/gf1/gf1_voice_run.h"

using namespace gf1;

namespace {

// Voice Control and Volume Control lay out the bits their counters share
// alike, so the address engine and the ramp meet their bounds one way.
static_assert(kVcStopped == kRcStopped && kVcLoop == kRcLoop &&
              kVcBidirectional == kRcBidirectional && kVcIrqEnable == kRcIrqEnable &&
              kVcDecreasing == kRcDecreasing && kVcIrqPending == kRcIrqPending);

// A counter (address or volume) moving up or down has passed its high or
// low bound by overshoot: the IRQ pends if enabled; with loop it jumps to the
// other bound, or turns round when bidirectional, carrying the overshoot;
// without, it stops at the bound. Returns the counter's new value.
uint32_t ReachBound(uint8_t& control, uint32_t low, uint32_t high, bool up, uint32_t overshoot) {
  if ((control & kVcIrqEnable) != 0) control |= kVcIrqPending;
  if ((control & kVcLoop) == 0) {
    control |= kVcStopped;
    return up ? high : low;
  }
  const uint32_t length = high > low ? high - low : 0;
  const uint32_t carried = length > 0 ? overshoot % length : 0;
  if ((control & kVcBidirectional) != 0) {
    control ^= kVcDecreasing;
    return up ? high - carried : low + carried;
  }
  return up ? low + carried : high - carried;
}

// A 16-bit voice counts 16-bit samples inside its 256 KiB bank.
uint32_t WordSampleByteAddress(uint32_t address) {
  return (address & 0xC0000) | ((address & 0x1FFFF) << 1);
}

}  // namespace

void Gf1Voice::Write(uint8_t reg, uint16_t value) {
  const auto byte = static_cast<uint8_t>(value & 0xFF);
  switch (reg) {
    case kVoiceControl: control_ = byte; break;
    case kFrequencyControl: frequency_ = value; break;
    case kStartHigh: start_high_ = value; break;
    case kStartLow: start_low_ = value; break;
    case kEndHigh: end_high_ = value; break;
    case kEndLow: end_low_ = value; break;
    case kRampRate: ramp_rate_ = byte; break;
    case kRampStart: ramp_start_ = byte; break;
    case kRampEnd: ramp_end_ = byte; break;
    case kCurrentVolume:
      volume_ = (static_cast<uint32_t>(value >> 4) << kVolumeFractionBits) |
                (static_cast<uint32_t>(value & 0xF) << (kVolumeFractionBits - 4));
      break;
    case kCurrentHigh:
      position_ = (static_cast<uint32_t>(value & 0x1FFF) << 16) | (position_ & 0xFFFF);
      break;
    case kCurrentLow: position_ = (position_ & 0x1FFF0000) | value; break;
    case kPan: pan_ = byte; break;
    case kVolumeControl: volume_control_ = byte; break;
    default: break;
  }
}

uint16_t Gf1Voice::Read(uint8_t reg) const {
  switch (reg) {
    case kVoiceControl: return control_;
    case kFrequencyControl: return frequency_;
    case kStartHigh: return start_high_;
    case kStartLow: return start_low_;
    case kEndHigh: return end_high_;
    case kEndLow: return end_low_;
    case kRampRate: return ramp_rate_;
    case kRampStart: return ramp_start_;
    case kRampEnd: return ramp_end_;
    case kCurrentVolume:
      return static_cast<uint16_t>(((volume_ >> kVolumeFractionBits) << 4) |
                                   ((volume_ >> (kVolumeFractionBits - 4)) & 0xF));
    case kCurrentHigh: return static_cast<uint16_t>(position_ >> 16);
    case kCurrentLow: return static_cast<uint16_t>(position_ & 0xFFFF);
    case kPan: return pan_;
    case kVolumeControl: return volume_control_;
    default: return 0;
  }
}

// The sample at the position, interpolated by the fraction, in 1/512ths
// of a 16-bit sample (8-bit samples in 1/512ths of their own step; Render
// scales them up by 256).
inline int32_t Gf1Voice::SampleAt(const Gf1Dram& dram) const {
  const uint32_t address = position_ >> kFractionBits;
  const uint32_t next = (address + 1) & Gf1Dram::kAddressMask;
  const auto fraction = static_cast<int32_t>(position_ & ((1U << kFractionBits) - 1));
  int32_t s0;
  int32_t s1;
  if ((control_ & kVc16Bit) != 0) {
    s0 = dram.Sample16(WordSampleByteAddress(address));
    s1 = dram.Sample16(WordSampleByteAddress(next));
  } else {
    s0 = dram.Sample8(address);
    s1 = dram.Sample8(next);
  }
  return s0 * (1 << kFractionBits) + (s1 - s0) * fraction;
}

inline void Gf1Voice::StepPosition(const Bounds& bounds) {
  const uint32_t step = frequency_ >> 1;
  const uint32_t start = bounds.start;
  const uint32_t end = bounds.end;
  if ((control_ & kVcDecreasing) == 0) {
    const uint32_t moved = position_ + step;
    if (moved >= end && (position_ < end || (volume_control_ & kRcRollOver) == 0)) {
      PositionBound(bounds, true, moved - end, moved);
    } else {
      position_ = moved & kPositionMask;
    }
  } else {
    const auto moved = static_cast<int64_t>(position_) - step;
    if (moved <= static_cast<int64_t>(start) &&
        (position_ > start || (volume_control_ & kRcRollOver) == 0)) {
      PositionBound(bounds, false, static_cast<uint32_t>(static_cast<int64_t>(start) - moved),
                    static_cast<uint32_t>(moved));
    } else {
      position_ = static_cast<uint32_t>(moved) & kPositionMask;
    }
  }
}

Gf1Voice::Mix Gf1Voice::StartRender(const Gf1MixTables& tables) {
  // A stop request takes effect at the voice's next service.
  if ((control_ & kVcStop) != 0) control_ |= kVcStopped;
  if ((volume_control_ & kRcStop) != 0) volume_control_ |= kRcStopped;
  const std::size_t pan = pan_ & 0x0F;
  // 8-bit samples scale by 256 into the 16-bit mix.
  const float scale = ((control_ & kVc16Bit) != 0 ? 1.0F : 256.0F) / (1 << kFractionBits);
  return Mix{scale * tables.pan_left[pan], scale * tables.pan_right[pan],
             tables.volume[volume_ >> kVolumeFractionBits]};
}

inline void Gf1Voice::Frame(const Gf1Dram& dram, const Gf1MixTables& tables, const Bounds& bounds,
                            Mix& mix, float& left, float& right) {
  const bool wave = WaveRunning();
  const bool ramp = RampRunning();
  // Stopped or not, the voice sounds the sample at its position.
  const float sample = static_cast<float>(SampleAt(dram)) * mix.gain;
  left += sample * mix.to_left;
  right += sample * mix.to_right;
  if (wave) StepPosition(bounds);
  if (ramp) {
    StepVolume();
    mix.gain = tables.volume[volume_ >> kVolumeFractionBits];
  }
}

void Gf1Voice::RenderPerFrame(const Gf1Dram& dram, const Gf1MixTables& tables, float* left,
                              float* right, int frames) {
  Mix mix = StartRender(tables);
  // Registers cannot change inside a chunk: the card renders up to each
  // port access before making it.
  const Bounds bounds{Bound(start_high_, start_low_), Bound(end_high_, end_low_)};
  for (int i = 0; i < frames; ++i) Frame(dram, tables, bounds, mix, left[i], right[i]);
}

void Gf1Voice::RenderHeld(const Gf1Dram& dram, const Gf1MixTables& tables, Mix& mix, float* left,
                          float* right, int frames) {
  const Bounds unused{0, 0};
  if (RampRunning()) {
    for (int i = 0; i < frames; ++i) Frame(dram, tables, unused, mix, left[i], right[i]);
    return;
  }
  // Neither counter moves: the same value every frame, and nothing at all
  // from a silent voice (every voice after a reset).
  const float x = static_cast<float>(SampleAt(dram)) * mix.gain;
  if (x == 0.0F) return;
  const float to_left = x * mix.to_left;
  const float to_right = x * mix.to_right;
  for (int i = 0; i < frames; ++i) {
    left[i] += to_left;
    right[i] += to_right;
  }
}

void Gf1Voice::Render(const Gf1Dram& dram, const Gf1MixTables& tables, float* left, float* right,
                      int frames) {
  Mix mix = StartRender(tables);
  const Bounds bounds{Bound(start_high_, start_low_), Bound(end_high_, end_low_)};
  // A ramp's gains are worked out a block at a time.
  constexpr int kGainBlock = 256;
  float gains[kGainBlock];
  int i = 0;
  while (i < frames) {
    if (!WaveRunning()) {
      // A stopped voice stays stopped for the rest of the chunk.
      RenderHeld(dram, tables, mix, left + i, right + i, frames - i);
      return;
    }
    const bool ramp = RampRunning();
    int n = std::min(frames - i, FreeWaveFrames(bounds));
    if (ramp) n = std::min({n, FreeRampFrames(), kGainBlock});
    if (n == 0) {
      // A counter meets its bound on this frame's step.
      Frame(dram, tables, bounds, mix, left[i], right[i]);
      ++i;
      continue;
    }
    const uint32_t delta = RampDelta();
    const bool ramp_up = (volume_control_ & kRcDecreasing) == 0;
    const float* run_gains = nullptr;
    if (ramp) {
      uint32_t volume = volume_;
      for (int k = 0; k < n; ++k) {
        gains[k] = tables.volume[volume >> kVolumeFractionBits];
        volume = ramp_up ? volume + delta : volume - delta;
      }
      run_gains = gains;
    }
    if (!WaveRun(dram, mix, run_gains, left + i, right + i, n)) {
      // Samples outside fitted memory or across a 16-bit bank's end.
      for (int k = i; k < i + n; ++k) Frame(dram, tables, bounds, mix, left[k], right[k]);
      i += n;
      continue;
    }
    if (ramp) {
      const uint32_t moved = static_cast<uint32_t>(n) * delta;
      volume_ = ramp_up ? volume_ + moved : volume_ - moved;
      mix.gain = tables.volume[volume_ >> kVolumeFractionBits];
    }
    i += n;
  }
}

int Gf1Voice::FreeWaveFrames(const Bounds& bounds) const {
  constexpr int kMany = 1 << 16;
  const uint32_t step = frequency_ >> 1;
  const bool roll_over = (volume_control_ & kRcRollOver) != 0;
  const uint32_t p = position_;
  uint32_t room;  // how far the position may move
  if ((control_ & kVcDecreasing) == 0) {
    // Up to just below End; past it (rolling over), short of wrapping.
    if (p < bounds.end) {
      room = bounds.end - 1 - p;
    } else if (roll_over) {
      room = kPositionMask - p;
    } else {
      return 0;
    }
  } else {
    // Down to just above Start; below it (rolling over), short of 0.
    if (p > bounds.start) {
      room = p - bounds.start - 1;
    } else if (roll_over) {
      room = p;
    } else {
      return 0;
    }
  }
  if (step == 0) return kMany;
  return static_cast<int>(std::min<uint32_t>(room / step, kMany));
}

uint32_t Gf1Voice::RampDelta() const {
  const uint32_t increment = ramp_rate_ & 0x3F;
  const int scale = ramp_rate_ >> 6;
  // increment / 8^scale index steps per frame, in 1/512 steps.
  return increment << (kVolumeFractionBits - 3 * scale);
}

int Gf1Voice::FreeRampFrames() const {
  constexpr int kMany = 1 << 16;
  const uint32_t delta = RampDelta();
  const uint32_t low = static_cast<uint32_t>(ramp_start_) << (4 + kVolumeFractionBits);
  const uint32_t high = static_cast<uint32_t>(ramp_end_) << (4 + kVolumeFractionBits);
  uint32_t room;
  if ((volume_control_ & kRcDecreasing) == 0) {
    if (volume_ >= high) return 0;
    room = high - 1 - volume_;
  } else {
    if (volume_ <= low) return 0;
    room = volume_ - low - 1;
  }
  if (delta == 0) return kMany;
  return static_cast<int>(std::min<uint32_t>(room / delta, kMany));
}

bool Gf1Voice::WaveRun(const Gf1Dram& dram, const Mix& mix, const float* gains, float* left,
                       float* right, int frames) {
  const uint32_t step = frequency_ >> 1;
  const bool down = (control_ & kVcDecreasing) != 0;
  const uint32_t travel = static_cast<uint32_t>(frames - 1) * step;
  const uint32_t lowest = down ? position_ - travel : position_;
  const uint32_t highest = down ? position_ : position_ + travel;
  const uint32_t first_sample = lowest >> kFractionBits;
  const uint32_t last_sample = highest >> kFractionBits;
  // Each frame reads its sample and the next; the run loops need them in
  // one piece of fitted memory.
  if (last_sample + 1 > Gf1Dram::kAddressMask) return false;
  const bool sixteen_bit = (control_ & kVc16Bit) != 0;
  uint32_t first_byte = first_sample;
  uint32_t span = last_sample - first_sample;
  if (sixteen_bit) {
    if ((first_sample >> 17) != ((last_sample + 1) >> 17)) return false;
    first_byte = WordSampleByteAddress(first_sample);
    span *= 2;
  }
  if (static_cast<uint64_t>(first_byte) + span + gf1::kVoiceRunOverread > dram.size_bytes())
    return false;

  gf1::VoiceRun run;
  run.samples = dram.data() + first_byte;
  run.position = position_ - (first_sample << kFractionBits);
  run.step = down ? -static_cast<int32_t>(step) : static_cast<int32_t>(step);
  run.frames = frames;
  run.sixteen_bit = sixteen_bit;
  run.gain = mix.gain;
  run.gains = gains;
  run.to_left = mix.to_left;
  run.to_right = mix.to_right;
  run.left = left;
  run.right = right;
  gf1::RenderVoiceRun(run);
  const uint32_t moved = static_cast<uint32_t>(frames) * step;
  position_ = down ? position_ - moved : position_ + moved;
  return true;
}

// The voice has reached End (forward) or Start (backward), overshoot past it.
void Gf1Voice::PositionBound(const Bounds& bounds, bool forward, uint32_t overshoot,
                             uint32_t unbounded) {
  if ((control_ & kVcLoop) == 0 && (volume_control_ & kRcRollOver) != 0) {
    // Roll-over: the IRQ fires and the voice plays on past the bound.
    if ((control_ & kVcIrqEnable) != 0) control_ |= kVcIrqPending;
    position_ = unbounded & kPositionMask;
    return;
  }
  position_ = ReachBound(control_, bounds.start, bounds.end, forward, overshoot);
}

void Gf1Voice::StepVolume() {
  const uint32_t delta = RampDelta();
  const uint32_t low = static_cast<uint32_t>(ramp_start_) << (4 + kVolumeFractionBits);
  const uint32_t high = static_cast<uint32_t>(ramp_end_) << (4 + kVolumeFractionBits);
  const bool up = (volume_control_ & kRcDecreasing) == 0;
  uint32_t overshoot;
  if (up) {
    const uint32_t moved = volume_ + delta;
    if (moved < high) {
      volume_ = moved;
      return;
    }
    overshoot = moved - high;
  } else {
    const auto moved = static_cast<int64_t>(volume_) - delta;
    if (moved > static_cast<int64_t>(low)) {
      volume_ = static_cast<uint32_t>(moved);
      return;
    }
    overshoot = static_cast<uint32_t>(static_cast<int64_t>(low) - moved);
  }

  volume_ = ReachBound(volume_control_, low, high, up, overshoot);
}
