// From a source's notes in seconds to the melody that sounds nearest: the
// driver plays a note of d 32nds as 8d+1 player ticks, the first at the
// period before the note's tempo mark, the rest at the period after it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "internal.h"

namespace convert::internal {

namespace {

constexpr std::array<int, 9> kUnits = {1, 2, 4, 6, 8, 12, 16, 28, 32};  // 32nds by code
constexpr int kSlowest = 100, kFastest = 8;

int Ticks(int code) { return 8 * kUnits[static_cast<std::size_t>(code)] + 1; }

// The pieces whose ticks add up nearest to `ticks`: whole notes while more
// than one whole is left (as a held piano key is cut), then the nearest
// length, then the nearest for what is still left if that comes nearer.
std::vector<int> Pieces(double ticks) {
  std::vector<int> out;
  while (ticks > Ticks(8) + 0.5 * Ticks(0)) {
    out.push_back(8);
    ticks -= Ticks(8);
  }
  for (int round = 0; round < 2; ++round) {
    int best = -1;
    double best_err = ticks;  // adding nothing
    for (int c = 0; c <= 8; ++c) {
      const double err = std::abs(ticks - Ticks(c));
      if (err < best_err) {
        best = c;
        best_err = err;
      }
    }
    if (best < 0) break;
    // A second piece only for what the first could not reach.
    if (round == 1 && best_err > std::abs(ticks) - 0.5 * Ticks(0)) break;
    out.push_back(best);
    ticks -= Ticks(best);
    if (std::abs(ticks) < 0.5 * Ticks(0)) break;
  }
  if (out.empty()) out.push_back(0);
  return out;
}

int TotalTicks(const std::vector<int>& pieces) {
  int n = 0;
  for (const int c : pieces) n += Ticks(c);
  return n;
}

// The period the driver gives an initial tempo.
int PeriodOfTempo(int tempo) {
  const int q = 8125 / (4 * tempo), r = 8125 % (4 * tempo);
  return 2 * r > 4 * tempo ? q + 1 : q;
}

struct Slot {
  double start = 0, end = 0, sound_end = 0;
  int pitch = 0;   // code, 0 = rest
  bool moved = false;
  int source = -1;  // the source note it carries
};

// How well `period` explains the slots' lengths, lower is better.
double Fit(const std::vector<Slot>& slots, double period) {
  const double tick = period * kFastTick / kPitHz;
  double cost = 0;
  const std::size_t n = std::min<std::size_t>(slots.size(), 2000);
  for (std::size_t i = 0; i < n; ++i) {
    const double ticks = (slots[i].end - slots[i].start) / tick;
    if (ticks > Ticks(8) + 4) continue;  // long notes fit any period
    double best = std::numeric_limits<double>::max();
    for (int c = 0; c <= 8; ++c) best = std::min(best, std::abs(ticks - Ticks(c)) / Ticks(c));
    cost += best;
  }
  return cost;
}

}  // namespace

double KeyToHz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }
double HzToKey(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

int NearestPitch(double hz, bool& moved) {
  moved = false;
  const double low = musicdrv::FrequencyTable[1], high = musicdrv::FrequencyTable[63];
  // Half a semitone beyond the ends still rounds to them.
  const double margin = std::pow(2.0, 1.0 / 24.0);
  while (hz < low / margin) {
    hz *= 2;
    moved = true;
  }
  while (hz > high * margin) {
    hz /= 2;
    moved = true;
  }
  int best = 1;
  double best_err = std::numeric_limits<double>::max();
  for (int c = 1; c <= 63; ++c) {
    const double err = std::abs(std::log2(hz / musicdrv::FrequencyTable[c]));
    if (err < best_err) {
      best = c;
      best_err = err;
    }
  }
  return best;
}

Imported Quantize(Source source, const ImportOptions& options) {
  Imported out;
  out.report = source.report;
  std::vector<SourceNote>& notes = source.notes;
  std::sort(notes.begin(), notes.end(),
            [](const SourceNote& a, const SourceNote& b) { return a.start < b.start; });
  const double shift = std::pow(2.0, options.transpose / 12.0);

  // ---- slots: each note holds until the next begins; a note heard for
  // less than a staccato would be gives the rest of its slot to a rest.
  std::vector<Slot> slots;
  const auto add_rest = [&](double a, double b) {
    if (b - a > 0.002) slots.push_back({a, b, a, 0, false, -1});
  };
  add_rest(0, notes.front().start);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SourceNote& n = notes[i];
    double end = i + 1 < notes.size() ? notes[i + 1].start : std::max(source.end, n.end);
    if (end <= n.start) continue;
    const double sound_end = std::min(n.end, end);
    if (n.hz <= 0) {
      add_rest(n.start, end);
      continue;
    }
    Slot s{n.start, end, sound_end, 0, false, static_cast<int>(i)};
    s.pitch = NearestPitch(n.hz * shift, s.moved);
    slots.push_back(s);
  }
  if (slots.empty()) return out;

  // ---- the period: what best explains the lengths, near the source's
  // own quarter note so that eighths do not become quarters.
  double hint = source.quarter_seconds > 0 ? source.quarter_seconds * kPitHz / (64 * kFastTick) : 0;
  int best_period = 22;
  double best_cost = std::numeric_limits<double>::max();
  const double counted = static_cast<double>(std::min<std::size_t>(slots.size(), 2000));
  for (int p = kFastest; p <= kSlowest + 2; ++p) {
    // The source's own tempo settles what the lengths alone leave open,
    // an eighth at one tempo against a quarter at twice it.
    const double cost = Fit(slots, p) / counted + (hint > 0 ? 0.02 * std::abs(std::log2(p / hint)) : 0);
    if (cost < best_cost) {
      best_cost = cost;
      best_period = p;
    }
  }
  // The melody starts at the period its first notes want, near that one.
  {
    const std::vector<Slot> opening(slots.begin(), slots.begin() + std::min<std::size_t>(slots.size(), 8));
    const int around = best_period;
    double opening_cost = std::numeric_limits<double>::max();
    for (int p = std::max(kFastest, around - 3); p <= around + 3; ++p) {
      const double cost = Fit(opening, p) + 1e-4 * std::abs(p - around);
      if (cost < opening_cost) {
        opening_cost = cost;
        best_period = p;
      }
    }
  }
  int tempo = model::TempoTable.front();
  for (const uint8_t t : model::TempoTable)
    if (std::abs(PeriodOfTempo(t) - best_period) < std::abs(PeriodOfTempo(tempo) - best_period))
      tempo = t;
  out.melody.tempo = static_cast<uint8_t>(tempo);

  // ---- note by note: the lengths and the tempo mark that end the note
  // nearest to where the source's next note begins.
  const double ft = kFastTick / kPitHz;  // seconds per fast tick
  int period = PeriodOfTempo(tempo);
  double now = 0;  // fast ticks since the melody began
  std::vector<model::NoteCell>& cells = out.melody.notes;
  std::vector<bool> kept(notes.size(), false);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const Slot& s = slots[k];
    const double target = s.end / ft;
    if (s.pitch > 0) {
      const double err = std::abs(now * ft - s.start) * 1000;
      out.report.largest_error_ms = std::max(out.report.largest_error_ms, err);
    }
    int chosen = period;
    std::vector<int> pieces;
    double chosen_err = std::numeric_limits<double>::max();
    double plain_err = 0;
    for (const int p : {period, period - 1, period + 1}) {
      if (p < kFastest || p > kSlowest) continue;
      const double ticks = 1 + (target - now - period) / p;
      const std::vector<int> pc = Pieces(ticks);
      const double end = now + period + (TotalTicks(pc) - 1.0) * p;
      const double err = std::abs(end - target) * ft;
      if (p == period) plain_err = err;
      // A mark only where it takes away more than half of the error.
      if (p == period ? err < chosen_err : err < 0.5 * plain_err && err < chosen_err) {
        chosen = p;
        pieces = pc;
        chosen_err = err;
      }
    }
    const int total = TotalTicks(pieces);
    struct Piece {
      int code;
      uint8_t trait;
      int pitch;
    };
    std::vector<Piece> cut;
    for (const int c : pieces) cut.push_back({c, 1, s.pitch});
    if (s.pitch > 0) {
      // The trait whose cut comes nearest to where the source fell silent;
      // when none comes near, a shorter note and a rest.
      const double tick = chosen * ft;
      const double heard = (s.sound_end - s.start) / tick;
      const int last = kUnits[static_cast<std::size_t>(pieces.back())];
      const bool next_same = k + 1 < slots.size() && slots[k + 1].pitch == s.pitch &&
                             std::abs(slots[k + 1].start - s.end) < 1e-6;
      const double sounds[3] = {static_cast<double>(total - last - 1),
                                static_cast<double>(total - (next_same ? 3 : 0)),
                                static_cast<double>(total - 5 * last - 1)};
      uint8_t trait = 0;
      for (uint8_t t = 1; t < 3; ++t)
        if (std::abs(heard - sounds[t]) < std::abs(heard - sounds[trait])) trait = t;
      double err = std::abs(heard - sounds[trait]);
      cut.back().trait = trait;
      if (err > std::max(2.0, 0.1 * heard)) {
        for (uint8_t t = 0; t < 3; ++t) {
          // Units of the note alone: non-legato sounds 7 of them in ticks,
          // legato all 8d+1, staccato 3.
          const double units = t == 0 ? heard / 7 : t == 1 ? (heard - 1) / 8 : heard / 3;
          int code = 0;
          for (int c = 1; c <= 8; ++c)
            if (std::abs(kUnits[static_cast<std::size_t>(c)] - units) <
                std::abs(kUnits[static_cast<std::size_t>(code)] - units))
              code = c;
          const int u = kUnits[static_cast<std::size_t>(code)];
          const double rest = total - Ticks(code);
          if (rest < 0.5 * Ticks(0)) continue;
          const double sound = t == 0 ? 7 * u : t == 1 ? Ticks(code) : 3 * u;
          if (std::abs(heard - sound) < err) {
            err = std::abs(heard - sound);
            cut = {{code, t, s.pitch}};
            for (const int c : Pieces(rest)) cut.push_back({c, 0, 0});
          }
        }
      }
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
      if (cells.size() >= static_cast<std::size_t>(model::kMaxNotes)) {
        out.report.truncated = true;
        break;
      }
      uint8_t mark = 0;
      if (i == 0 && chosen != period) mark = chosen < period ? 0x40 : 0xC0;
      cells.push_back(model::MakeNote(static_cast<uint8_t>(cut[i].code),
                                      cut[i].pitch == 0 ? 0 : cut[i].trait, 0,
                                      static_cast<uint8_t>(cut[i].pitch)));
      cells.back().pitch |= mark;
    }
    if (out.report.truncated) break;
    if (s.source >= 0 && !kept[static_cast<std::size_t>(s.source)]) {
      kept[static_cast<std::size_t>(s.source)] = true;
      ++out.report.notes_kept;
      if (s.moved) ++out.report.notes_moved;
    }
    int made = 0;
    for (const Piece& pc : cut) made += Ticks(pc.code);
    now += period + (made - 1.0) * chosen;
    period = chosen;
  }
  out.report.notes_written = static_cast<int>(cells.size());
  return out;
}

}  // namespace convert::internal
