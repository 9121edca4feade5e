// The 8254 programmable interval timer: three 16-bit down-counters on one
// input clock. The chip knows its counters and nothing else; who listens to
// an output (an interrupt line, the speaker) is its owner's business.
//
// Time is the input clock counted from 0. The chip does not tick: each
// counter keeps the clock its period began at, and every question about a
// clock is answered from there. A count written while a counter runs waits
// for the next edge; the owner brings the chip to each clock that
// NextTakeOver names (Reach), so the count takes over there.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The control word:
//
//   bits 7-6  counter  0, 1, 2; 3 = the read-back command
//   bits 5-4  access   PitAccess; 0 latches the count instead
//   bits 3-1  mode     PitMode; 6 and 7 are 2 and 3 again
//   bit  0    BCD      kept for the status byte; counting is binary
//
// The read-back command (bits 7-6 = 3), for each counter it picks:
//
//   bit  5    0 = latch the count
//   bit  4    0 = latch the status
//   bits 3-1  counter 2, counter 1, counter 0
//
// The status byte: bit 7 the output, bit 6 null count (a count has been
// written that the counter does not run on yet), bits 5-0 as the last
// control word.
namespace pitcw {
inline constexpr int kCounterShift = 6;
inline constexpr int kAccessShift = 4;
inline constexpr int kModeShift = 1;
inline constexpr uint8_t kReadBack = 3;  // the counter field
inline constexpr uint8_t kBcd = 0x01;
inline constexpr uint8_t kNoCountLatch = 0x20;
inline constexpr uint8_t kNoStatusLatch = 0x10;
inline constexpr uint8_t kStatusOutput = 0x80;
inline constexpr uint8_t kStatusNullCount = 0x40;
}  // namespace pitcw

// How the count is written and read through the counter's port.
enum class PitAccess : uint8_t {
  kLatch = 0,    // control word only: freeze the count for reading
  kLow = 1,      // low byte only
  kHigh = 2,     // high byte only
  kLowHigh = 3,  // low byte, then high byte
};

// The counting modes. On a PC, BIOS and programs run counter 0 (IRQ0) and
// counter 2 (the speaker) in mode 3.
//
//   mode  8254 name                   here
//   0     interrupt on terminal count  counted as mode 2
//   1     retriggerable one-shot       counted as mode 2
//   2     rate generator               low for the last of every N clocks
//   3     square wave                  high ceil(N/2) clocks, low floor(N/2)
//   4     software strobe              counted as mode 2
//   5     hardware strobe              counted as mode 2
//
// In every mode the period is N clocks and the output rises as it ends.
enum class PitMode : uint8_t {
  kInterruptOnTerminalCount = 0,
  kOneShot = 1,
  kRateGenerator = 2,
  kSquareWave = 3,
  kSoftwareStrobe = 4,
  kHardwareStrobe = 5,
};

inline constexpr uint8_t PitControl(int counter, PitAccess access, PitMode mode) {
  return static_cast<uint8_t>(counter << pitcw::kCounterShift |
                              static_cast<int>(access) << pitcw::kAccessShift |
                              static_cast<int>(mode) << pitcw::kModeShift);
}

// A counter as tests and hosts look at it.
struct PitChannel {
  uint8_t mode = 3;                // PitMode's number
  uint32_t reload = 65536;         // the count in force; a written 0 is 65536
  uint32_t next_reload = 0;        // written, waiting for the next edge; 0 = none
  bool waiting_for_count = false;  // after a control word until its count arrives
  uint64_t period_start = 0;       // the clock the current period began at
  bool gate = true;
};

class Pit8254 {
 public:
  static constexpr int kCounters = 3;
  static constexpr uint64_t kNever = UINT64_MAX;

  // Every counter starts in mode 3 with 65536 running from clock 0, gate high.
  Pit8254() = default;

  // A control word: a mode, a count latch or a read-back.
  void WriteControl(uint8_t value, uint64_t clock);
  // One byte of a count, in the order the counter's access asks for.
  void WriteCount(int counter, uint8_t value, uint64_t clock);
  // One byte of the status or count: a latched one if there is one.
  uint8_t ReadCount(int counter, uint64_t clock);
  // Gate low holds the counter and its output high; a rising gate starts a
  // new period from the newest count written.
  void SetGate(int counter, bool high, uint64_t clock);
  // The chip stands at `clock`: a count waiting for an edge here takes over.
  void Reach(uint64_t clock);

  // The questions below are asked about a clock no earlier than the last
  // count or gate change and no later than the next take-over.
  bool Output(int counter, uint64_t clock) const;
  // The count an unlatched read sees.
  uint16_t CountAt(int counter, uint64_t clock) const;
  // The first clock after `clock` at which the period ends (the output
  // rises); kNever while held or waiting for a count.
  uint64_t NextPeriodEnd(int counter, uint64_t clock) const;
  // The first clock after `clock` at which the output changes or the period
  // ends; kNever while held or waiting for a count.
  uint64_t NextOutputChange(int counter, uint64_t clock) const;
  // Where a count written without a control word takes over: the period's
  // end, in mode 3 also its middle; kNever when none waits.
  uint64_t NextTakeOver(int counter, uint64_t clock) const;

  // Calls edge(clock, output) at each clock in (from, before) that
  // NextOutputChange would name one after another, with the output there;
  // `before` no later than the next take-over.
  template <typename Edge>
  void ForEachOutputChange(int counter, uint64_t from, uint64_t before, Edge&& edge) const;

  bool gate(int counter) const { return counters_[counter].gate; }
  PitMode mode(int counter) const { return counters_[counter].mode; }
  PitChannel channel(int counter) const;

 private:
  struct Counter {
    uint8_t control = 0x36;  // bits 5-0 of the last control word
    PitMode mode = PitMode::kSquareWave;
    PitAccess access = PitAccess::kLowHigh;
    bool write_high_next = false;
    bool read_high_next = false;
    uint8_t low_written = 0;
    uint32_t reload = 65536;
    uint32_t next_reload = 0;
    bool waiting_for_count = false;
    uint64_t period_start = 0;
    bool latched = false;
    uint16_t latch = 0;
    bool status_latched = false;
    uint8_t status = 0;
    bool gate = true;
    uint64_t held_phase = 0;  // where in its period the gate stopped it
  };
  bool Running(const Counter& c) const { return c.gate && !c.waiting_for_count; }
  void LatchCount(int counter, uint64_t clock);
  void LatchStatus(int counter, uint64_t clock);

  std::array<Counter, kCounters> counters_{};
};

template <typename Edge>
void Pit8254::ForEachOutputChange(int counter, uint64_t from, uint64_t before, Edge&& edge) const {
  const Counter& c = counters_[counter];
  if (!Running(c)) return;
  const uint64_t n = c.reload;
  const bool square = c.mode == PitMode::kSquareWave;
  const uint64_t fall = square ? (n + 1) / 2 : n - 1;
  uint64_t phase = (from - c.period_start) % n;
  // One division to find the phase, then the edges follow by addition.
  for (uint64_t t = from;;) {
    const bool before_fall = phase < fall;
    t += before_fall ? fall - phase : n - phase;
    if (t >= before) return;
    phase = before_fall && fall < n ? fall : 0;
    edge(t, square ? phase < fall : phase + 1 != n);
  }
}

}  // namespace platform
