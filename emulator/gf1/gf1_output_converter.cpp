// Conversion to 44,100 Hz across frame-rate changes: one converter a rate,
// spliced at each change.
#include "emulator/gf1/gf1_output_converter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint64_t kKeepAll = std::numeric_limits<uint64_t>::max();

}  // namespace

Gf1OutputConverter::Gf1OutputConverter() = default;
Gf1OutputConverter::~Gf1OutputConverter() = default;

void Gf1OutputConverter::Start(Stream& stream, uint32_t rateHz, double originS) {
  stream = Stream{};
  stream.resampler = std::make_unique<Gf1Resampler>(static_cast<double>(rateHz));
  stream.rate_hz = rateHz;
  stream.origin_s = originS;
}

void Gf1OutputConverter::Keep(Stream& stream, const std::vector<int16_t>& given,
                              std::vector<int16_t>& out, uint64_t keepBelow) {
  const uint64_t first = stream.produced;
  const uint64_t end = first + given.size() / 2;
  stream.produced = end;
  // Local indices [from, to) of what was given are heard.
  const uint64_t from = std::clamp(stream.heard_from, first, end);
  const uint64_t to = std::min(end, keepBelow);
  if (to <= from) return;
  out.insert(out.end(), given.begin() + static_cast<std::ptrdiff_t>((from - first) * 2),
             given.begin() + static_cast<std::ptrdiff_t>((to - first) * 2));
}

void Gf1OutputConverter::Convert(Stream& stream, const float* interleaved, size_t frames,
                                 std::vector<int16_t>& out) {
  stream.frames_in += frames;
  // The common case, every frame heard: straight into out.
  if (out.empty() && stream.heard_from <= stream.produced) {
    stream.resampler->Process(interleaved, frames, out);
    stream.produced += out.size() / 2;
    return;
  }
  stream.resampler->Process(interleaved, frames, given_);
  Keep(stream, given_, out, kKeepAll);
}

void Gf1OutputConverter::Process(const float* interleaved, size_t frames, uint32_t rateHz,
                                 double firstFrameS, std::vector<int16_t>& out) {
  out.clear();
  if (frames == 0) return;
  if (!current_.resampler) Start(current_, rateHz, firstFrameS);
  if (waiting_.empty() && rateHz == current_.rate_hz) {
    Convert(current_, interleaved, frames, out);
    last_frame_[0] = interleaved[2 * frames - 2];
    last_frame_[1] = interleaved[2 * frames - 1];
    return;
  }
  // After a change of rate: the frames wait for the splice.
  if (waiting_.empty() || waiting_.back().rate_hz != rateHz) {
    waiting_.push_back(Segment{rateHz, firstFrameS, {}});
  }
  std::vector<float>& held = waiting_.back().frames;
  held.insert(held.end(), interleaved, interleaved + frames * 2);
  waiting_frames_ += frames;
  if (ReadyToSplice()) Splice(out);
}

bool Gf1OutputConverter::ReadyToSplice() const {
  // The look-ahead reads up to kReachS past the switch point, between frames.
  const Segment& last = waiting_.back();
  return static_cast<double>(last.count() - 1) / last.rate_hz >= kSwitchS + kReachS ||
         waiting_frames_ >= kMostWaiting;
}

// The current stream's last frame and the waiting frames, in time order.
std::vector<Gf1OutputConverter::Point> Gf1OutputConverter::Timeline() const {
  std::vector<Point> points;
  points.reserve(waiting_frames_ + 1);
  points.push_back(
      Point{current_.origin_s + static_cast<double>(current_.frames_in - 1) / current_.rate_hz,
            last_frame_[0], last_frame_[1]});
  for (const Segment& segment : waiting_) {
    for (size_t i = 0; i < segment.count(); ++i) {
      const double t = segment.first_s + static_cast<double>(i) / segment.rate_hz;
      if (t <= points.back().t) continue;  // never back in time
      points.push_back(Point{t, segment.frames[2 * i], segment.frames[2 * i + 1]});
    }
  }
  return points;
}

void Gf1OutputConverter::Splice(std::vector<int16_t>& out) {
  const Segment& last = waiting_.back();
  // Never past the frames there are (a flush, or rates changing faster than
  // the look-ahead fills): the output ends where the input does.
  const double end_s = last.first_s + static_cast<double>(last.count()) / last.rate_hz;
  const double switch_s = std::min(last.first_s + kSwitchS, end_s);
  // The old stream's look-ahead: its own rate on, read off the timeline
  // (silence past its end), until its filter no longer reaches the switch.
  const std::vector<Point> points = Timeline();
  look_ahead_.clear();
  size_t at = 0;
  for (uint64_t n = current_.frames_in;; ++n) {
    const double t = current_.origin_s + static_cast<double>(n) / current_.rate_hz;
    if (t > switch_s + kReachS) break;
    while (at + 1 < points.size() && points[at + 1].t <= t) ++at;
    float left = 0;
    float right = 0;
    if (at + 1 < points.size()) {
      const Point& a = points[at];
      const Point& b = points[at + 1];
      const auto f = static_cast<float>((t - a.t) / (b.t - a.t));
      left = a.left + (b.left - a.left) * f;
      right = a.right + (b.right - a.right) * f;
    }
    look_ahead_.push_back(left);
    look_ahead_.push_back(right);
  }
  // Its output frames before the switch point are kept.
  const double before = (switch_s - current_.origin_s) * kOutputRateHz;
  const uint64_t keep_below = before <= 0 ? 0 : static_cast<uint64_t>(std::ceil(before));
  current_.resampler->Process(look_ahead_.data(), look_ahead_.size() / 2, given_);
  Keep(current_, given_, out, keep_below);
  current_.resampler->Drain(given_);
  Keep(current_, given_, out, keep_below);

  // The new stream from the last segment's first frame, heard from the switch.
  Stream next;
  Start(next, last.rate_hz, last.first_s);
  const double ahead = (switch_s - last.first_s) * kOutputRateHz;
  next.heard_from = ahead <= 0 ? 0 : static_cast<uint64_t>(std::ceil(ahead - 1e-9));
  current_ = std::move(next);
  std::vector<float> frames = std::move(waiting_.back().frames);
  waiting_.clear();
  waiting_frames_ = 0;
  const size_t count = frames.size() / 2;
  if (count == 0) return;
  Convert(current_, frames.data(), count, out);
  last_frame_[0] = frames[2 * count - 2];
  last_frame_[1] = frames[2 * count - 1];
}

void Gf1OutputConverter::Drain(std::vector<int16_t>& out) {
  out.clear();
  if (!waiting_.empty()) Splice(out);
  if (current_.resampler) {
    current_.resampler->Drain(given_);
    Keep(current_, given_, out, kKeepAll);
  }
  current_ = Stream{};
}
