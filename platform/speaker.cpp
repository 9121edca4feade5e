#include <algorithm>
#include <cmath>

#include "platform.h"

namespace platform {

namespace {
// A square wave at full level is harsh; this leaves headroom for the DC
// blocker's overshoot.
constexpr double kAmplitude = 0.3 * 32767.0;
// One-pole DC blocker, corner near 20 Hz at 48 kHz.
constexpr double kBlockerPole = 0.9974;
}  // namespace

Speaker::Speaker(uint32_t rate_hz)
    : rate_(rate_hz),
      clocks_per_sample_(double{kPitHz} / rate_hz),
      window_end_(clocks_per_sample_) {}

void Speaker::Emit(double value) {
  // Exact silence while nothing sounds and the blocker has settled.
  double y = value - hp_x_ + kBlockerPole * hp_y_;
  hp_x_ = value;
  if (value == 0.0 && std::fabs(y) < 1e-4) y = 0.0;
  hp_y_ = y;
  const double s = std::clamp(std::round(y * kAmplitude), -32768.0, 32767.0);
  samples_.push_back(static_cast<int16_t>(s));
  ++made_;
}

void Speaker::RenderTo(double clock) {
  // Each sample is the mean level over its window: the area under the
  // square wave, which keeps edges between samples where they belong.
  while (clock >= window_end_) {
    acc_ += level_ * (window_end_ - time_);
    time_ = window_end_;
    Emit(acc_ / clocks_per_sample_);
    acc_ = 0;
    window_end_ = static_cast<double>(made_ + 1) * clocks_per_sample_;
  }
  if (clock > time_) {
    acc_ += level_ * (clock - time_);
    time_ = clock;
  }
}

void Speaker::SetLevel(double clock, int level) {
  RenderTo(clock);
  level_ = level;
}

void Speaker::TakeSamples(std::vector<int16_t>& out, std::size_t max) {
  const std::size_t n = std::min(max, samples_.size());
  out.insert(out.end(), samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace platform
