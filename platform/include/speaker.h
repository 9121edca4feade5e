// The PC speaker: port 61h lets timer 2's output through to the cone, and
// Speaker turns the cone's level changes into samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "facts.h"

namespace platform {

// The cone's level from port 61h and timer 2's output: +1, -1, or 0 when
// either bit is off. With the gate bit off the cone rests, so a speaker
// switched off by either bit is silent rather than held at one side.
inline constexpr int SpeakerDrive(uint8_t port_b, bool timer2_output) {
  if (!(port_b & kTimer2Gate) || !(port_b & kSpeakerData)) return 0;
  return timer2_output ? 1 : -1;
}

// Turns the speaker's level changes into 16-bit mono samples: band-limited
// edges, DC removed, exact silence while nothing sounds.
class Speaker {
 public:
  explicit Speaker(uint32_t rate_hz = 48000);
  uint32_t rate() const { return rate_; }
  // Level is -1, 0 or +1 from `clock` on; calls come in time order.
  void SetLevel(double clock, int level);
  // Completes every sample no later edge than `clock` can still change.
  void RenderTo(double clock);
  // Completes every sample up to `clock`, taking it that nothing follows.
  void Flush(double clock);
  // Moves finished samples out.
  void TakeSamples(std::vector<int16_t>& out, std::size_t max = SIZE_MAX);
  std::size_t pending() const { return samples_.size(); }
  uint64_t samples_made() const { return made_; }

 private:
  // Samples an edge may still change, from the first unfinished one on.
  static constexpr std::size_t kWindow = 4096;
  // Samples an edge reaches, from where its ripple starts to where its new
  // level takes over.
  struct Reach {
    uint64_t from, to;
  };
  // Where an edge's new level takes over from its ripple.
  struct Takeover {
    uint64_t at;
    int delta;
  };
  void Finalise(uint64_t upto);
  // Makes room in the window for samples up to `last`.
  void Hold(uint64_t last);
  uint32_t rate_;
  double clocks_per_sample_;
  int level_ = 0;
  double base_ = 0;             // the level every finished edge has left
  uint64_t origin_ = 0;         // the sample at ripple_[0]
  std::vector<float> ripple_;   // edge ripples not yet finished, by sample
  std::vector<Reach> reaches_;  // in time order, none overlapping
  std::size_t first_reach_ = 0;
  std::vector<Takeover> takeovers_;  // in time order
  std::size_t first_takeover_ = 0;
  std::size_t top_ = 0;         // ripple_ is zero from here on
  double hp_x_ = 0, hp_y_ = 0;  // DC blocker state
  uint64_t made_ = 0;
  std::vector<int16_t> samples_;
};

}  // namespace platform
