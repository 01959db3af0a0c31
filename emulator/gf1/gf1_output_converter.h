// The output stage's conversion of the chip's frames to 44,100 Hz that
// carries on across a change of the frame rate. Each rate has a converter
// of its own (Gf1Resampler); where the rate changes, the two are spliced so
// that neither sees its input end or begin:
// - the old converter is given the first frames at the new rate, brought
//   onto its own rate by linear interpolation, as if the rate had not
//   changed, and plays on to a switch point kSwitchFrames output frames
//   after the first new frame;
// - the new one starts at the first new frame and plays from the switch
//   point on, where its filter no longer reaches back before its start.
// From one output frame to the next the sound's time moves on by at most
// one frame, so a tone keeps its slope through the change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/gf1/gf1_resampler.h"

class Gf1OutputConverter {
 public:
  static constexpr double kOutputRateHz = Gf1Resampler::kOutputRateHz;
  // About 5 ms: the converter's filter reaches 4.4 ms either side at the
  // slowest frame rate (19,293 Hz).
  static constexpr uint32_t kSwitchFrames = 221;
  static constexpr double kSwitchS = kSwitchFrames / kOutputRateHz;
  static constexpr double kReachS = 0.005;
  // Frames held while a splice waits for its look-ahead, at most: rates
  // changing faster than that are spliced with the frames there are.
  static constexpr size_t kMostWaiting = 8192;

  Gf1OutputConverter();
  ~Gf1OutputConverter();
  Gf1OutputConverter(const Gf1OutputConverter&) = delete;
  Gf1OutputConverter& operator=(const Gf1OutputConverter&) = delete;

  // Converts frames interleaved stereo frames (full scale +-1.0) at rateHz,
  // the first of them at firstFrameS seconds of the card's clock; the block
  // before was at the rate of the frames before it. The output so far
  // replaces out's contents (after a change of rate it waits until the new
  // rate's frames reach past the switch point).
  void Process(const float* interleaved, size_t frames, uint32_t rateHz, double firstFrameS,
               std::vector<int16_t>& out);
  // Everything the input so far still owes, as if silence followed it; the
  // next frames then start afresh.
  void Drain(std::vector<int16_t>& out);

 private:
  // One converter and where its output frames fall.
  struct Stream {
    std::unique_ptr<Gf1Resampler> resampler;
    uint32_t rate_hz = 0;
    double origin_s = 0;  // the time of its first input frame, and of its output frame 0
    uint64_t frames_in = 0;
    uint64_t produced = 0;    // output frames given, kept or dropped
    uint64_t heard_from = 0;  // its first output frame that is heard
  };
  // Frames at one rate that arrived after a change, waiting for the splice.
  struct Segment {
    uint32_t rate_hz;
    double first_s;
    std::vector<float> frames;
    size_t count() const { return frames.size() / 2; }
  };
  // A timed frame, for the interpolation across the change.
  struct Point {
    double t;
    float left;
    float right;
  };

  void Start(Stream& stream, uint32_t rateHz, double originS);
  // Feeds the stream and appends what it gives to out (from heard_from on).
  void Convert(Stream& stream, const float* interleaved, size_t frames, std::vector<int16_t>& out);
  // Appends the frames given that are heard and below keepBelow (output
  // frames counted from the stream's start).
  void Keep(Stream& stream, const std::vector<int16_t>& given, std::vector<int16_t>& out,
            uint64_t keepBelow);
  bool ReadyToSplice() const;
  // Ends the old stream at the switch point of the last segment (or at its
  // last frame, if that comes first) and starts the last segment's stream.
  void Splice(std::vector<int16_t>& out);
  std::vector<Point> Timeline() const;

  Stream current_;
  float last_frame_[2] = {0, 0};  // the current stream's last input frame
  std::vector<Segment> waiting_;  // after a change of rate, not yet spliced
  size_t waiting_frames_ = 0;
  std::vector<int16_t> given_;
  std::vector<float> look_ahead_;
};
