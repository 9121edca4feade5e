#include "speaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // p/kPhases of a sample before it... see Speaker::SetLevel.
  float step[kPhases + 1][kTaps];
  // The same with four zeros either side, so a step can be added in whole
  // aligned blocks of four samples.
  float padded[kPhases + 1][kTaps + 8] = {};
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
        padded[p][k + 4] = step[p][k];
      }
    }
  }
};

const StepTable& Steps() {
  static const StepTable table;
  return table;
}

// Rounds half away from zero, as lround does, without the library call.
int RoundPhase(double f) {
  const int i = static_cast<int>(f);
  return f - i >= 0.5 ? i + 1 : i;
}

int16_t ToSample(double y) {
#if defined(__SSE2__)
  // The same as below, without a branch per sample: y is never NaN.
  __m128d s = _mm_mul_sd(_mm_set_sd(y), _mm_set_sd(kAmplitude));
  s = _mm_min_sd(_mm_max_sd(s, _mm_set_sd(-32768.0)), _mm_set_sd(32767.0));
  const __m128d half = _mm_or_pd(_mm_and_pd(s, _mm_set_sd(-0.0)), _mm_set_sd(0.5));
  return static_cast<int16_t>(_mm_cvttsd_si32(_mm_add_sd(s, half)));
#else
  const double s = std::min(std::max(y * kAmplitude, -32768.0), 32767.0);
  // Half away from zero; the sign of a zero never shows in the result.
  return static_cast<int16_t>(static_cast<int32_t>(s + std::copysign(0.5, s)));
#endif
}

// A whole step from an aligned block on: a fixed count with nothing
// overlapping, so it vectorises, and each block is read as the last edge
// wrote it, so the reads need not wait for the writes to land. Adding a
// zero changes no sum.
void AddStep(float* __restrict ripple, const float* __restrict step, float d) {
  for (int k = 0; k < kTaps + 4; ++k) ripple[k] += d * step[k];
}

// The blocker through one sample of level v.
inline double Block(double v, double& x, double y) {
  double next = v - x + kBlockerPole * y;
  x = v;
  // Exact silence once nothing sounds and the blocker has settled.
  if (v == 0.0 && std::fabs(next) < 1e-4) next = 0.0;
  return next;
}

}  // namespace

Speaker::Speaker(uint32_t rate_hz)
    : rate_(rate_hz), clocks_per_sample_(double{kPitHz} / rate_hz), ripple_(kWindow + 4, 0.0f) {
  Steps();
}

void Speaker::Finalise(uint64_t upto) {
  if (upto <= made_) return;
  const std::size_t first = samples_.size();
  samples_.resize(first + static_cast<std::size_t>(upto - made_));
  int16_t* out = samples_.data() + first;
  double x = hp_x_, y = hp_y_;
  uint64_t n = made_;
  while (n < upto) {
    const Reach* reach = first_reach_ < reaches_.size() ? &reaches_[first_reach_] : nullptr;
    if (reach && reach->from <= n) {
      // Under an edge: its ripple, and its new level where that takes over.
      const uint64_t end = std::min(upto, reach->to + 1);
      if (end == reach->to + 1) ++first_reach_;
      float* ripple = ripple_.data() + (n - origin_);
      const std::size_t count = static_cast<std::size_t>(end - n);
      double base = base_;
      for (std::size_t i = 0; i < count;) {
        // Up to the next new level, the level holds under the ripple.
        std::size_t stop = count;
        if (first_takeover_ < takeovers_.size()) {
          const Takeover& t = takeovers_[first_takeover_];
          if (t.at <= n + i) {
            base += t.delta;
            ++first_takeover_;
            continue;
          }
          if (t.at < end) stop = static_cast<std::size_t>(t.at - n);
        }
        for (; i < stop; ++i) {
          const double v = base + ripple[i];
          ripple[i] = 0;
          y = Block(v, x, y);
          out[i] = ToSample(y);
        }
      }
      base_ = base;
      out += count;
      n = end;
      continue;
    }
    // Between edges the level holds: after the first sample the blocker only
    // decays, and once it has settled on silence every sample is zero.
    const uint64_t end = reach ? std::min(upto, reach->from) : upto;
    const double v = base_;
    const std::size_t count = static_cast<std::size_t>(end - n);
    y = Block(v, x, y);
    out[0] = ToSample(y);
    std::size_t i = 1;
    if (v == 0.0) {
      for (; i < count && y != 0.0; ++i) {
        y = kBlockerPole * y;
        if (std::fabs(y) < 1e-4) y = 0.0;
        out[i] = ToSample(y);
      }
      std::fill(out + i, out + count, int16_t{0});
    } else {
      for (; i < count; ++i) {
        y = kBlockerPole * y;
        out[i] = ToSample(y);
      }
    }
    out += count;
    n = end;
  }
  if (first_reach_ == reaches_.size()) reaches_.clear(), first_reach_ = 0;
  if (first_takeover_ == takeovers_.size()) takeovers_.clear(), first_takeover_ = 0;
  hp_x_ = x, hp_y_ = y;
  made_ = upto;
}

void Speaker::Hold(uint64_t last) {
  if (last < origin_ + kWindow) return;
  if (last >= made_ + kWindow) Finalise(last - kWindow + 1);
  // Everything before made_ is finished and zero again; the rest moves down.
  const std::size_t done = static_cast<std::size_t>(made_ - origin_);
  if (done < top_) {
    const std::size_t live = top_ - done;
    std::memmove(ripple_.data(), ripple_.data() + done, live * sizeof(float));
    const std::size_t clear = std::min(done, top_ - live);
    std::fill(ripple_.begin() + static_cast<std::ptrdiff_t>(top_ - clear),
              ripple_.begin() + static_cast<std::ptrdiff_t>(top_), 0.0f);
    top_ = live;
  } else {
    top_ = 0;
  }
  origin_ = made_;
}

void Speaker::SetLevel(double clock, int level) {
  const double delta = level - level_;
  level_ = level;
  if (delta == 0) return;
  const double at = clock / clocks_per_sample_;  // in samples
  // Samples this far before the edge are out of its reach.
  // Truncation is the floor here, and far cheaper than the library's.
  const double whole = at >= 0 ? static_cast<double>(static_cast<int64_t>(at)) : std::floor(at);
  const auto n0 = static_cast<int64_t>(whole - kHalfTaps + 1);
  const int phase = RoundPhase((at - whole) * kPhases);
  // From the end of the window on, the new level holds by itself.
  const int64_t after = n0 + kTaps;
  if (after < static_cast<int64_t>(made_)) {
    base_ += delta;  // already out; too late to change
    return;
  }
  const auto last = static_cast<uint64_t>(after);
  Hold(last);
  const uint64_t from = std::max(static_cast<uint64_t>(std::max<int64_t>(n0, 0)), made_);
  // Twice or once a float is exact: the same sums as delta * step in double.
  const auto d = static_cast<float>(delta);
  const std::size_t at_index = from - origin_;
  if (static_cast<int64_t>(from) == n0) {
    const std::size_t block = at_index & ~std::size_t{3};
    AddStep(ripple_.data() + block, Steps().padded[phase] + 4 - (at_index - block), d);
  } else {
    const float* step = Steps().step[phase] + (static_cast<int64_t>(from) - n0);
    float* ripple = ripple_.data() + at_index;
    const auto count = static_cast<std::size_t>(last - from);
    for (std::size_t k = 0; k < count; ++k) ripple[k] += d * step[k];
  }
  takeovers_.push_back({last, static_cast<int>(delta)});
  top_ = std::max(top_, static_cast<std::size_t>(last - origin_ + 1));
  if (first_reach_ < reaches_.size() && reaches_.back().to + 1 >= from) {
    reaches_.back().to = std::max(reaches_.back().to, last);
  } else {
    reaches_.push_back({from, last});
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
  if (out.empty() && max >= samples_.size()) {
    // All of them into an empty vector: hand the buffer over instead.
    out.swap(samples_);
    samples_.clear();
    return;
  }
  const std::size_t n = std::min(max, samples_.size());
  out.insert(out.end(), samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace platform
