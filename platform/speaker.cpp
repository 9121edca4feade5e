#include "speaker.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Each edge of the square wave is drawn as a band-limited step: a windowed
// sinc, integrated, so nothing above ~20 kHz folds back into the audible band.
constexpr int kTaps = 32;  // samples a step is spread over
constexpr int kHalfTaps = kTaps / 2;
constexpr int kPhases = 64;       // sub-sample positions of an edge
constexpr double kCutoff = 0.43;  // of the sample rate

// A square wave at full level is harsh and leaves no headroom for the
// ringing of a band-limited edge.
constexpr double kAmplitude = 0.3 * 32767.0;
// One-pole DC blocker, corner near 20 Hz at 48 kHz.
constexpr double kBlockerPole = 0.9974;

struct StepTable {
  // step[p][k]: the band-limited step at sample k - kTaps/2 + 1 for an edge
  // p/kPhases of a sample before it... see Speaker::AddEdge.
  float step[kPhases + 1][kTaps];
  StepTable() {
    constexpr int kFine = kPhases * kTaps;
    std::vector<double> integral(kFine + 1);
    double sum = 0;
    for (int i = 0; i <= kFine; ++i) {
      const double x = static_cast<double>(i) / kPhases - kTaps / 2.0;  // in samples
      const double arg = 2 * kCutoff * x;
      const double sinc = x == 0 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
      const double w = 0.42 + 0.5 * std::cos(2 * M_PI * x / kTaps) +
                       0.08 * std::cos(4 * M_PI * x / kTaps);  // Blackman
      integral[i] = sum;
      sum += sinc * w;
    }
    for (int p = 0; p <= kPhases; ++p) {
      for (int k = 0; k < kTaps; ++k) {
        // Sample position relative to the edge: k - kTaps/2 + 1 - p/kPhases.
        const int i = (k + 1) * kPhases - p;
        step[p][k] = static_cast<float>(integral[std::clamp(i, 0, kFine)] / sum);
      }
    }
  }
};

const StepTable& Steps() {
  static const StepTable table;
  return table;
}

}  // namespace

Speaker::Speaker(uint32_t rate_hz)
    : rate_(rate_hz),
      clocks_per_sample_(double{kPitHz} / rate_hz),
      pending_(kRing, 0.0f),
      base_steps_(kRing, 0.0f) {
  Steps();
}

void Speaker::Finalise(uint64_t upto) {
  if (upto <= made_) return;
  const std::size_t first = samples_.size();
  samples_.resize(first + static_cast<std::size_t>(upto - made_));
  int16_t* out = samples_.data() + first;
  double x = hp_x_, y = hp_y_, base = base_;
  float* pending = pending_.data();
  float* steps = base_steps_.data();
  const auto emit = [&](double v) {
    double next = v - x + kBlockerPole * y;
    x = v;
    // Exact silence once nothing sounds and the blocker has settled.
    if (v == 0.0 && std::fabs(next) < 1e-4) next = 0.0;
    y = next;
    const double s = std::clamp(y * kAmplitude, -32768.0, 32767.0);
    *out++ = static_cast<int16_t>(s < 0 ? s - 0.5 : s + 0.5);
  };
  for (uint64_t n = made_; n < upto; ++n) {
    if (n >= quiet_from_) {
      // Past the last edge's reach the ring adds nothing: a level that
      // holds, the same sums the ring would give.
      base = base + 0.0f;
      const double v = base + 0.0f;
      for (; n < upto; ++n) {
        // With the blocker settled every sample is exactly zero.
        if (v == 0.0 && x == 0.0 && y == 0.0) {
          std::fill(out, out + (upto - n), int16_t{0});
          break;
        }
        emit(v);
      }
      break;
    }
    const std::size_t slot = n % kRing;
    base += steps[slot];
    steps[slot] = 0;
    const double v = base + pending[slot];
    pending[slot] = 0;
    emit(v);
  }
  hp_x_ = x, hp_y_ = y, base_ = base;
  made_ = upto;
}

void Speaker::SetLevel(double clock, int level) {
  const double delta = level - level_;
  level_ = level;
  if (delta == 0) return;
  const double at = clock / clocks_per_sample_;  // in samples
  // Samples this far before the edge are out of its reach.
  const double first = std::floor(at) - kHalfTaps + 1;
  if (first > static_cast<double>(made_)) Finalise(static_cast<uint64_t>(first));
  const auto n0 = static_cast<int64_t>(first);
  const double frac = at - std::floor(at);
  const int phase = static_cast<int>(std::lround(frac * kPhases));
  const float* step = Steps().step[phase];
  for (int k = 0; k < kTaps; ++k) {
    const int64_t n = n0 + k;
    if (n < static_cast<int64_t>(made_)) continue;  // already out; too late to change
    pending_[static_cast<std::size_t>(n) % kRing] += static_cast<float>(delta * step[k]);
  }
  // From the end of the window on, the new level holds by itself.
  const int64_t after = n0 + kTaps;
  quiet_from_ = std::max(quiet_from_, static_cast<uint64_t>(std::max<int64_t>(after + 1, 0)));
  if (after < static_cast<int64_t>(made_)) {
    base_ += delta;
  } else {
    base_steps_[static_cast<std::size_t>(after) % kRing] += static_cast<float>(delta);
  }
}

void Speaker::RenderTo(double clock) {
  // A later edge can still reach back half a window.
  const double ready = std::floor(clock / clocks_per_sample_) - kHalfTaps + 1;
  if (ready > static_cast<double>(made_)) Finalise(static_cast<uint64_t>(ready));
}

void Speaker::Flush(double clock) {
  const double upto = std::floor(clock / clocks_per_sample_) + 1;
  if (upto > static_cast<double>(made_)) Finalise(static_cast<uint64_t>(upto));
}

void Speaker::TakeSamples(std::vector<int16_t>& out, std::size_t max) {
  const std::size_t n = std::min(max, samples_.size());
  out.insert(out.end(), samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace platform
