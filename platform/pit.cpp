/*
 * Models the timer chip's counters by arithmetic instead of ticking them: each counter keeps a
 * reload and the clock at which its period started, and its count, output and next edges are
 * worked out from the clock passed in. Control and count writes set that state, and latches freeze
 * values for ReadCount. A count written to a counter that already has one waits in next_reload
 * until Reach is called on an edge. The owner therefore has to stop at the clock NextTakeOver
 * names and call Reach there.
 */
#include "pit.h"

namespace platform {

namespace {

// A written 0 means the full 65536. This also keeps zero from becoming Phase's divisor and leaves
// next_reload == 0 free to mean that no count waits.
uint32_t CountOf(uint32_t written) {
  return written == 0 ? 65536u : written;
}

// First half of a mode 3 period: the output is high for ceil(N/2) clocks.
uint64_t HighHalf(uint64_t n) {
  return (n + 1) / 2;
}

// Where in its period a counter stands. Unsigned wrap-around keeps this
// right for a period moved back to its middle before clock 0.
uint64_t Phase(uint64_t period_start, uint32_t n, uint64_t clock) {
  return (clock - period_start) % n;
}

bool IsSquareWave(PitMode mode) {
  return mode == PitMode::kSquareWave;
}

// The count at `phase`. Mode 3 counts down by two through each half.
uint16_t CountAtPhase(PitMode mode, uint64_t n, uint64_t phase) {
  if (IsSquareWave(mode)) {
    const uint64_t h = HighHalf(n);
    // With n = 5 the high half lasts 3 clocks and counts 4, 2, 0; the low half lasts 2 and counts
    // 4, 2. Both halves start from n rounded down to even.
    const uint64_t pos = phase < h ? phase : phase - h;
    return static_cast<uint16_t>((n & ~uint64_t{1}) - 2 * pos);
  }
  // Runs from n down to 1 over the period; 65536 doesn't fit in 16 bits and reads as 0.
  return static_cast<uint16_t>(n - phase);
}

}  // namespace

void Pit8254::WriteControl(uint8_t value, uint64_t clock) {
  const int counter = value >> pitcw::kCounterShift;
  if (counter == pitcw::kReadBack) {
    for (int i = 0; i < kCounters; ++i) {
      // Bits 1 to 3 select counters 0 to 2. The two latch bits work inverted: a clear bit asks for
      // the latch.
      if (!(value & (0x02 << i))) continue;
      if (!(value & pitcw::kNoStatusLatch)) LatchStatus(i, clock);
      if (!(value & pitcw::kNoCountLatch)) LatchCount(i, clock);
    }
    return;
  }
  const auto access = static_cast<PitAccess>((value >> pitcw::kAccessShift) & 3);
  if (access == PitAccess::kLatch) {
    LatchCount(counter, clock);
    return;
  }
  int mode = (value >> pitcw::kModeShift) & 7;
  // Modes 6 and 7 are other spellings of 2 and 3.
  if (mode > 5) mode -= 4;
  Counter& c = counters_[counter];
  c.control = value & 0x3F;
  c.access = access;
  c.mode = static_cast<PitMode>(mode);
  // Reprogramming drops half-finished byte pairs, unread latches and a waiting count, so the next
  // write is taken as a first count. The old reload stays, and CountAt reports it until then.
  c.write_high_next = false;
  c.read_high_next = false;
  c.latched = false;
  c.status_latched = false;
  c.next_reload = 0;
  c.waiting_for_count = true;
}

void Pit8254::LatchCount(int counter, uint64_t clock) {
  Counter& c = counters_[counter];
  // A second latch before the first is read changes nothing.
  if (c.latched) return;
  c.latch = CountAt(counter, clock);
  c.latched = true;
  c.read_high_next = false;
}

void Pit8254::LatchStatus(int counter, uint64_t clock) {
  Counter& c = counters_[counter];
  if (c.status_latched) return;
  // Set while the latest programming has not reached the running period: either no count has come
  // yet or one waits for its edge.
  const bool null_count = c.waiting_for_count || c.next_reload != 0;
  c.status = static_cast<uint8_t>((Output(counter, clock) ? pitcw::kStatusOutput : 0) |
                                  (null_count ? pitcw::kStatusNullCount : 0) | c.control);
  c.status_latched = true;
}

// In low-then-high access the first byte is only stored: 34h then 12h takes effect as 1234h on the
// second write. High-only access turns 12h into 1200h.
void Pit8254::WriteCount(int counter, uint8_t value, uint64_t clock) {
  Counter& c = counters_[counter];
  uint32_t written;
  if (c.access == PitAccess::kLow) {
    written = value;
  } else if (c.access == PitAccess::kHigh) {
    written = uint32_t{value} << 8;
  } else if (!c.write_high_next) {
    c.low_written = value;
    c.write_high_next = true;
    return;
  } else {
    c.write_high_next = false;
    written = c.low_written | (uint32_t{value} << 8);
  }
  const uint32_t n = CountOf(written);
  if (c.waiting_for_count) {
    // The first count after a control word starts a period at once.
    c.waiting_for_count = false;
    c.reload = n;
    c.next_reload = 0;
    c.period_start = clock;
    c.held_phase = 0;
  } else {
    // Any later one waits for the next edge, so the phase runs on.
    c.next_reload = n;
  }
}

uint8_t Pit8254::ReadCount(int counter, uint64_t clock) {
  Counter& c = counters_[counter];
  // A latched status is returned before any count and leaves the low/high byte order alone.
  if (c.status_latched) {
    c.status_latched = false;
    return c.status;
  }
  // Without a latch, the low and high bytes are sampled at their own read times and may come from
  // different counts. A latch is held until its last byte is read.
  const uint16_t value = c.latched ? c.latch : CountAt(counter, clock);
  uint8_t result;
  if (c.access == PitAccess::kLow) {
    result = static_cast<uint8_t>(value);
    c.latched = false;
  } else if (c.access == PitAccess::kHigh) {
    result = static_cast<uint8_t>(value >> 8);
    c.latched = false;
  } else if (!c.read_high_next) {
    result = static_cast<uint8_t>(value);
    c.read_high_next = true;
  } else {
    result = static_cast<uint8_t>(value >> 8);
    c.read_high_next = false;
    c.latched = false;
  }
  return result;
}

void Pit8254::SetGate(int counter, bool high, uint64_t clock) {
  Counter& c = counters_[counter];
  if (high == c.gate) return;
  c.gate = high;
  if (!high) {
    // Freezes the position for CountAt to report while the gate is low.
    c.held_phase = c.waiting_for_count ? 0 : Phase(c.period_start, c.reload, clock);
    return;
  }
  // A rising gate restarts the period from its beginning instead of resuming at held_phase, and
  // takes a waiting count at once.
  c.period_start = clock;
  if (c.next_reload != 0) {
    c.reload = c.next_reload;
    c.next_reload = 0;
  }
}

// Acts only when clock falls exactly on an edge; a call past the edge leaves the new count
// waiting.
void Pit8254::Reach(uint64_t clock) {
  for (Counter& c : counters_) {
    if (!Running(c) || c.next_reload == 0) continue;
    const uint64_t phase = Phase(c.period_start, c.reload, clock);
    const bool at_middle = IsSquareWave(c.mode) && phase == HighHalf(c.reload);
    if (phase != 0 && !at_middle) continue;
    // Going from 10 to 20 at a middle edge at clock 105 puts the start at 95. The phase is then
    // 10, so the output stays low for the 10 clocks of the new low half.
    const uint32_t fresh = c.next_reload;
    c.next_reload = 0;
    c.reload = fresh;
    // Taken over at the middle, the new count starts in its low half.
    c.period_start = at_middle ? clock - HighHalf(fresh) : clock;
  }
}

bool Pit8254::Output(int counter, uint64_t clock) const {
  const Counter& c = counters_[counter];
  if (!Running(c)) return true;
  const uint64_t phase = Phase(c.period_start, c.reload, clock);
  if (IsSquareWave(c.mode)) return phase < HighHalf(c.reload);
  // Outside the square wave the output is low just for the last clock: with a reload of 4, at
  // phase 3.
  return phase + 1 != c.reload;
}

uint16_t Pit8254::CountAt(int counter, uint64_t clock) const {
  const Counter& c = counters_[counter];
  if (c.waiting_for_count) return static_cast<uint16_t>(c.reload);
  // A period that has not begun yet (a take-over waiting for its edge)
  // reads as its start.
  const uint64_t phase = !c.gate                  ? c.held_phase
                         : clock < c.period_start ? 0
                                                  : Phase(c.period_start, c.reload, clock);
  return CountAtPhase(c.mode, c.reload, phase);
}

// The result is later than clock even on an edge: start 100, reload 10 and clock 110 give 120, so
// a caller stepping from end to end moves on.
uint64_t Pit8254::NextPeriodEnd(int counter, uint64_t clock) const {
  const Counter& c = counters_[counter];
  if (!Running(c)) return kNever;
  return clock + (c.reload - Phase(c.period_start, c.reload, clock));
}

uint64_t Pit8254::NextOutputChange(int counter, uint64_t clock) const {
  const Counter& c = counters_[counter];
  if (!Running(c)) return kNever;
  const uint64_t n = c.reload;
  const uint64_t phase = Phase(c.period_start, c.reload, clock);
  // The output falls here and rises at the period's end. A square wave of 10 at phase 3 changes in
  // 2 clocks, at phase 5 in 5.
  const uint64_t fall = IsSquareWave(c.mode) ? HighHalf(n) : n - 1;
  if (phase < fall) return clock + (fall - phase);
  return clock + (n - phase);
}

// Has to name the same edges Reach accepts: the middle or end of a square wave, the end alone in
// other modes.
uint64_t Pit8254::NextTakeOver(int counter, uint64_t clock) const {
  const Counter& c = counters_[counter];
  if (!Running(c) || c.next_reload == 0) return kNever;
  const uint64_t n = c.reload;
  const uint64_t phase = Phase(c.period_start, c.reload, clock);
  if (IsSquareWave(c.mode) && phase < HighHalf(n)) return clock + (HighHalf(n) - phase);
  return clock + (n - phase);
}

PitChannel Pit8254::channel(int counter) const {
  const Counter& c = counters_[counter];
  PitChannel v;
  v.mode = static_cast<uint8_t>(c.mode);
  v.reload = c.reload;
  v.next_reload = c.next_reload;
  v.waiting_for_count = c.waiting_for_count;
  v.period_start = c.period_start;
  v.gate = c.gate;
  return v;
}

}  // namespace platform
