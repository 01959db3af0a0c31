// Port decoding, time keeping and the audio path of the GF1 card.
#include "emulator/gf1/gf1_card.h"

#include <algorithm>

namespace {

enum : uint16_t {
  kIrqStatusPort = 0x006,
  kVoiceSelectPort = 0x102,
  kRegisterSelectPort = 0x103,
  kDataLowPort = 0x104,
  kDataHighPort = 0x105,
  kDramDataPort = 0x107,
};

constexpr uint64_t kNsPerSecond = 1'000'000'000;

// Active Voices, and Reset, which sets 14 voices.
constexpr bool SetsFrameRate(uint8_t reg) {
  return reg == gf1::kActiveVoices || reg == gf1::kReset;
}
constexpr float kFullScale = 1.0F / 32768.0F;

}  // namespace

Gf1Card::Gf1Card(const Clock& clock, uint16_t basePort, uint32_t memoryKb)
    : clock_(clock),
      now_ns_location_(clock.NowNsLocation()),
      base_(basePort),
      chip_(memoryKb),
      rate_hz_(chip_.frame_rate_hz()),
      epoch_ns_(clock.NowNs()),
      left_(kChunkFrames),
      right_(kChunkFrames),
      pending_((kChunkFrames + kFeedFrames) * 2) {
  ScheduleNextFrame();
}

void Gf1Card::AttachTo(IsaBus& bus) {
  bus.Attach(base_, static_cast<uint16_t>(base_ + 0x00F), this);
  bus.Attach(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + 0x10F), this);
}

void Gf1Card::DetachFrom(IsaBus& bus) { bus.Detach(this); }

uint8_t Gf1Card::Read8(uint16_t port) {
  CatchUp();
  switch (static_cast<uint16_t>(port - base_)) {
    case kIrqStatusPort: return chip_.IrqStatus();
    case kVoiceSelectPort: return chip_.selected_voice();
    case kRegisterSelectPort: return chip_.selected_register();
    case kDataLowPort: return static_cast<uint8_t>(chip_.ReadData() & 0xFF);
    case kDataHighPort: return static_cast<uint8_t>(chip_.ReadData() >> 8);
    case kDramDataPort: return chip_.ReadDramData();
    default: return UndecodedPortRead(port);
  }
}

uint8_t Gf1Card::UndecodedPortRead(uint16_t port) {
  ++undecoded_ports_.reads;
  ReportPort(port, false);
  return 0xFF;
}

void Gf1Card::UndecodedPortWritten(uint16_t port) {
  ++undecoded_ports_.writes;
  ReportPort(port, true);
}

void Gf1Card::ReportPort(uint16_t port, bool written) {
  chip_.ReportUnknown(Gf1UnknownAccess{Gf1UnknownAccess::Kind::kUndecodedPort, port, written});
}

// Written so the common accesses are leaves or tail calls: tests in the
// order of how often a driver writes the ports (register select before
// every data access, DRAM data once a byte of an upload); catching up and
// a write to Active Voices go out of line.
void Gf1Card::Write8(uint16_t port, uint8_t value) {
  if (MayBeBehind()) [[unlikely]]
    return CatchUpThenWrite8(port, value);
  Write8Now(port, value);
}

void Gf1Card::CatchUpThenWrite8(uint16_t port, uint8_t value) {
  CatchUp();
  Write8Now(port, value);
}

inline void Gf1Card::Write8Now(uint16_t port, uint8_t value) {
  const auto offset = static_cast<uint16_t>(port - base_);
  if (offset == kRegisterSelectPort) return chip_.SelectRegister(value);
  if (offset == kDramDataPort) return chip_.WriteDramData(value);
  if (offset == kVoiceSelectPort) return chip_.SelectVoice(value);
  if (offset != kDataHighPort && offset != kDataLowPort) [[unlikely]]
    return UndecodedPortWritten(port);
  if (SetsFrameRate(chip_.selected_register())) [[unlikely]]
    return WriteActiveVoices8(offset, value);
  if (offset == kDataHighPort) return chip_.WriteDataHigh(value);
  chip_.WriteDataLow(value);
}

// A write that changes the voice count changes the frame rate.
void Gf1Card::WriteActiveVoices8(uint16_t offset, uint8_t value) {
  if (offset == kDataHighPort) {
    chip_.WriteDataHigh(value);
  } else {
    chip_.WriteDataLow(value);
  }
  ActiveVoicesWritten();
}

void Gf1Card::ActiveVoicesWritten() {
  if (chip_.frame_rate_hz() != rate_hz_) RestartTiming(clock_.NowNs());
}

uint16_t Gf1Card::Read16(uint16_t port) {
  if (static_cast<uint16_t>(port - base_) != kDataLowPort) return PortDevice::Read16(port);
  CatchUp();
  return chip_.ReadData();
}

void Gf1Card::Write16(uint16_t port, uint16_t value) {
  if (static_cast<uint16_t>(port - base_) != kDataLowPort) return PortDevice::Write16(port, value);
  if (MayBeBehind()) [[unlikely]]
    return CatchUpThenWriteData(value);
  WriteDataNow(value);
}

void Gf1Card::CatchUpThenWriteData(uint16_t value) {
  CatchUp();
  WriteDataNow(value);
}

inline void Gf1Card::WriteDataNow(uint16_t value) {
  if (SetsFrameRate(chip_.selected_register())) [[unlikely]]
    return WriteActiveVoices16(value);
  chip_.WriteData(value);
}

void Gf1Card::WriteActiveVoices16(uint16_t value) {
  chip_.WriteData(value);
  ActiveVoicesWritten();
}

void Gf1Card::AddSink(AudioSink* sink) { sinks_.push_back(sink); }

void Gf1Card::Flush() {
  CatchUp();
  DrainConverter();
}

void Gf1Card::DrainConverter() {
  Feed();
  converter_.Drain(output_);
  Emit(output_.data(), output_.size() / 2);
}

void Gf1Card::RenderUpTo(uint64_t now_ns) {
  if (now_ns <= epoch_ns_) return;
  // Frames due since the epoch, whole seconds apart so the product cannot
  // overflow however long the run.
  const uint64_t elapsed_ns = now_ns - epoch_ns_;
  const uint64_t due =
      elapsed_ns / kNsPerSecond * rate_hz_ + elapsed_ns % kNsPerSecond * rate_hz_ / kNsPerSecond;
  if (due > frames_since_epoch_) RenderFrames(due - frames_since_epoch_);
  ScheduleNextFrame();
}

// Frame n since the epoch falls due at the first ns where the count above
// reaches n: ceil(n * 1e9 / rate), split as it is so it cannot overflow.
void Gf1Card::ScheduleNextFrame() {
  const uint64_t n = frames_since_epoch_ + 1;
  const uint64_t whole = n / rate_hz_;
  const uint64_t rest = n % rate_hz_;
  next_frame_ns_ =
      epoch_ns_ + whole * kNsPerSecond + (rest * kNsPerSecond + rate_hz_ - 1) / rate_hz_;
}

void Gf1Card::RenderFrames(uint64_t frames) {
  uint64_t number = frames_since_epoch_ + 1;
  frames_since_epoch_ += frames;
  frames_total_ += frames;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<uint64_t>(frames, kChunkFrames));
    frames -= static_cast<uint64_t>(n);
    chip_.Render(left_.data(), right_.data(), n);
    // Without a listener the chip still runs (positions, IRQs), but the
    // output stage has nothing to do.
    number += static_cast<uint64_t>(n);
    if (sinks_.empty()) continue;
    if (pending_frames_ == 0) pending_first_ = number - static_cast<uint64_t>(n);
    float* at = pending_.data() + pending_frames_ * 2;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      at[2 * i] = left_[i] * kFullScale;
      at[2 * i + 1] = right_[i] * kFullScale;
    }
    pending_frames_ += static_cast<size_t>(n);
    if (pending_frames_ >= kFeedFrames) Feed();
  }
}

// Frame n since the epoch sounds at epoch + n / rate.
void Gf1Card::Feed() {
  if (pending_frames_ == 0) return;
  const double first_s = static_cast<double>(epoch_ns_) / kNsPerSecond +
                         static_cast<double>(pending_first_) / rate_hz_;
  converter_.Process(pending_.data(), pending_frames_, rate_hz_, first_s, output_);
  pending_frames_ = 0;
  Emit(output_.data(), output_.size() / 2);
}

void Gf1Card::Emit(const int16_t* interleaved, size_t frames) {
  if (frames == 0) return;
  for (AudioSink* sink : sinks_) sink->Write(interleaved, frames);
}

// The voice count changed the frame rate: what was rendered at the old rate
// goes to the converter, which carries on at the new one, and counting
// starts again at the new rate.
void Gf1Card::RestartTiming(uint64_t now_ns) {
  Feed();
  rate_hz_ = chip_.frame_rate_hz();
  epoch_ns_ = now_ns;
  frames_since_epoch_ = 0;
  ScheduleNextFrame();
}
