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

int Ticks(int code) {
  return 8 * kUnits[static_cast<std::size_t>(code)] + 1;
}

// Pieces as codes: `wholes` whole notes, then `tail`.
struct Lengths {
  int wholes = 0;
  std::array<int, 2> tail{};
  int tails = 0;

  int Count() const { return wholes + tails; }
  int At(int i) const { return i < wholes ? 8 : tail[static_cast<std::size_t>(i - wholes)]; }
  int Last() const { return At(Count() - 1); }
  int TotalTicks() const {
    int n = wholes * Ticks(8);
    for (int i = 0; i < tails; ++i) n += Ticks(tail[static_cast<std::size_t>(i)]);
    return n;
  }
};

// The pieces whose ticks add up nearest to `ticks`: whole notes while more
// than one whole is left (as a held piano key is cut), then one length or
// two; a second piece must earn its place by `extra` ticks.
Lengths Pieces(double ticks, double extra = 1.5) {
  Lengths out;
  // No more wholes than a melody holds: the rest would be cut off anyway.
  const double limit = Ticks(8) + 0.5 * Ticks(0);
  if (ticks > limit) {
    const double n = std::min(std::floor((ticks - limit) / Ticks(8)) + 1, double{model::kMaxNotes});
    out.wholes = static_cast<int>(n);
    ticks -= n * Ticks(8);
  }
  // Every one- and two-piece cut by its ticks, longest first piece first
  // among equals, for a nearest search; with, for each whole number of
  // ticks, the first cut at least that long, and for each cut the first of
  // those as long as it.
  struct Combo {
    int ticks, a, b;
  };
  struct Combos {
    std::vector<Combo> v;
    std::vector<std::size_t> at_least, run_start;
    explicit Combos(std::vector<Combo> combos) : v(std::move(combos)) {
      std::stable_sort(v.begin(), v.end(),
                       [](const Combo& x, const Combo& y) { return x.ticks < y.ticks; });
      for (std::size_t i = 0; i < v.size(); ++i)
        run_start.push_back(i > 0 && v[i - 1].ticks == v[i].ticks ? run_start[i - 1] : i);
      for (int k = 0; k <= v.back().ticks; ++k) {
        std::size_t i = 0;
        while (v[i].ticks < k) ++i;
        at_least.push_back(i);
      }
    }
  };
  static const Combos singles = [] {
    std::vector<Combo> v;
    for (int c = 0; c <= 8; ++c) v.push_back({Ticks(c), c, -1});
    return Combos(std::move(v));
  }();
  static const Combos pairs = [] {
    std::vector<Combo> v;
    for (int c1 = 8; c1 >= 0; --c1)
      for (int c2 = c1; c2 >= 0; --c2) v.push_back({Ticks(c1) + Ticks(c2), c1, c2});
    return Combos(std::move(v));
  }();
  const auto nearest = [ticks](const Combos& c) {
    const std::vector<Combo>& v = c.v;
    // The first at least `ticks` long: cuts are whole ticks long.
    std::size_t i = v.size();
    if (!(ticks > v.front().ticks)) {
      i = 0;
    } else if (ticks <= v.back().ticks) {
      auto k = static_cast<std::size_t>(ticks);
      if (static_cast<double>(k) < ticks) ++k;
      i = c.at_least[k];
    }
    // Of the two around `ticks`, the nearer; the lower when as near.
    if (i == v.size()) return v.back();
    if (i == 0) return v[0];
    const Combo& above = v[i];
    const Combo& below = v[c.run_start[i - 1]];
    return ticks - below.ticks <= above.ticks - ticks ? below : above;
  };
  int a = -1, b = -1;
  double best = out.wholes == 0 ? 1e300 : std::abs(ticks);
  const Combo one = nearest(singles), two = nearest(pairs);
  if (std::abs(ticks - one.ticks) < best) {
    best = std::abs(ticks - one.ticks);
    a = one.a;
  }
  if (std::abs(ticks - two.ticks) + extra < best) {
    a = two.a;
    b = two.b;
  }
  if (a >= 0) out.tail[static_cast<std::size_t>(out.tails++)] = a;
  if (b >= 0) out.tail[static_cast<std::size_t>(out.tails++)] = b;
  return out;
}

// The period the driver gives an initial tempo.
int PeriodOfTempo(int tempo) {
  const int q = 8125 / (4 * tempo), r = 8125 % (4 * tempo);
  return 2 * r > 4 * tempo ? q + 1 : q;
}

struct Slot {
  double start = 0, end = 0, sound_end = 0;
  int pitch = 0;  // code, 0 = rest
  bool moved = false;
  int source = -1;  // the source note it carries
};

// Lengths for NearestRatio: ascending whole numbers up to 257 between a
// tiny one and NaN, which stand for none below and none above; and for
// each whole number n, where the first of them at least n long is.
struct Lengths9 {
  std::array<double, 11> at{};
  std::array<uint8_t, 258> above{};
};

constexpr Lengths9 LengthsOf(int factor, int plus) {
  Lengths9 l;
  l.at[0] = 1e-300;
  for (std::size_t c = 0; c < 9; ++c) l.at[c + 1] = factor * kUnits[c] + plus;
  l.at[10] = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t n = 0; n < l.above.size(); ++n) {
    uint8_t k = 1;
    while (k < 10 && l.at[k] < static_cast<double>(n)) ++k;
    l.above[n] = k;
  }
  return l;
}

// The least of |x - w| / w over the lengths. It falls off on both sides of
// where x lies among them, so the two around x decide (the tiny one gives
// more than any, NaN is passed over by std::min); below 1e-9 (or negative,
// or NaN) rounding could upset that, and all are tried.
double NearestRatio(double x, const Lengths9& l) {
  const auto ratio = [x](double w) { return std::abs(x - w) / w; };
  if (!(x >= 1e-9)) {
    double best = std::numeric_limits<double>::max();
    for (std::size_t c = 1; c <= 9; ++c) best = std::min(best, ratio(l.at[c]));
    return best;
  }
  std::size_t k = 10;
  if (x <= 257) {
    auto whole = static_cast<std::size_t>(x);
    if (static_cast<double>(whole) < x) ++whole;
    k = l.above[whole];
  }
  return std::min(ratio(l.at[k - 1]), ratio(l.at[k]));
}

// How well `period` explains the slots' lengths, lower is better: each
// slot by its whole length as one note, or by how long it sounds as a
// non-legato, legato or staccato note. Every slot adds to the sum, so once
// `enough(sum)` holds the rest cannot undo it, and it stops there.
template <typename Enough>
double Fit(const std::vector<Slot>& slots, double period, std::size_t most, Enough enough) {
  // By code: ticks of the whole note, sounding as non-legato, as staccato.
  static constexpr Lengths9 kWhole = LengthsOf(8, 1), kNonLegato = LengthsOf(7, 0),
                            kStaccato = LengthsOf(3, 0);
  const double tick = period * kFastTick / kPitHz;
  double cost = 0;
  const std::size_t n = std::min(slots.size(), most);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 4 == 3 && enough(cost)) return cost;
    const double ticks = (slots[i].end - slots[i].start) / tick;
    if (ticks > Ticks(8) + 4) continue;  // long notes fit any period
    double best = NearestRatio(ticks, kWhole);
    // What it sounds explains a slot only when its length does not: a
    // note with a rest after it.
    if (slots[i].pitch > 0) {
      const double heard = (slots[i].sound_end - slots[i].start) / tick;
      best = std::min(best, 0.02 + std::min(NearestRatio(heard, kNonLegato),
                                            std::min(NearestRatio(heard, kWhole),
                                                     NearestRatio(heard, kStaccato))));
    }
    cost += best;
  }
  return cost;
}

struct Piece {
  int code;
  uint8_t trait;
  int pitch;
};

// A note's pieces: `lead` when there is one, then `body` at `pitch`, each
// with `trait` but the last, which has `last_trait`.
struct Cut {
  bool has_lead = false;
  Piece lead{};
  Lengths body;
  uint8_t trait = 0, last_trait = 0;
  int pitch = 0;

  int Count() const { return (has_lead ? 1 : 0) + body.Count(); }
  Piece At(int i) const {
    if (has_lead && i == 0) return lead;
    const int j = i - (has_lead ? 1 : 0);
    return {body.At(j), j == body.Count() - 1 ? last_trait : trait, pitch};
  }
  int TotalTicks() const { return (has_lead ? Ticks(lead.code) : 0) + body.TotalTicks(); }
  // How many pieces from the i-th on are the same as it.
  int Alike(int i) const {
    const int j = i - (has_lead ? 1 : 0);
    if (j < 0 || j >= body.wholes) return 1;
    return std::max(body.wholes - j - (body.tails == 0 ? 1 : 0), 1);
  }
};

// A slot of `ticks` ticks (at the period it will play at) that sounds for
// `heard` of them: one note whose trait cuts it nearest to the silence, or
// when none comes near, a shorter note and a rest. Long notes are whole
// notes tied by legato, as a held piano key is cut.
// `exact`: the source's lengths fall on whole ticks (a file made from a
// melody), so a one-tick difference is a different cut; else lengths are
// only near ticks and a second piece must earn more.
Cut CutSlot(double ticks, double heard, bool next_same, int pitch, bool exact) {
  Cut cut;
  cut.body = Pieces(ticks, exact ? 0.9 : 2 + 0.05 * ticks);
  cut.pitch = pitch;
  cut.trait = cut.last_trait = static_cast<uint8_t>(pitch ? 1 : 0);
  if (pitch == 0) return cut;
  const int total = cut.body.TotalTicks();
  const int last = kUnits[static_cast<std::size_t>(cut.body.Last())];
  const double sounds[3] = {static_cast<double>(total - last - 1),
                            static_cast<double>(total - (next_same ? 3 : 0)),
                            static_cast<double>(total - 5 * last - 1)};
  uint8_t trait = 0;
  for (uint8_t t = 1; t < 3; ++t)
    if (std::abs(heard - sounds[t]) < std::abs(heard - sounds[trait])) trait = t;
  const double err = std::abs(heard - sounds[trait]);
  cut.last_trait = trait;
  // Both what it sounds and how long it lasts count; a rest must earn its
  // place by half a tick.
  double best = err + 0.5 * std::abs(ticks - total) - 0.5;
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
    const double rest = ticks - Ticks(code);
    if (rest < 0.5 * Ticks(0)) continue;
    const Lengths rests = Pieces(rest, exact ? 0.6 : 2 + 0.05 * rest);
    const double sound = t == 0 ? 7 * u : t == 1 ? Ticks(code) : 3 * u;
    const double score =
        std::abs(heard - sound) + 0.5 * std::abs(ticks - Ticks(code) - rests.TotalTicks());
    if (score < best) {
      best = score;
      cut.has_lead = true;
      cut.lead = {code, t, pitch};
      cut.body = rests;
      cut.trait = cut.last_trait = 0;
      cut.pitch = 0;
    }
  }
  return cut;
}

}  // namespace

double KeyToHz(double key) {
  return 440.0 * std::pow(2.0, (key - 69.0) / 12.0);
}
double HzToKey(double hz) {
  return 69.0 + 12.0 * std::log2(hz / 440.0);
}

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
  // The table rises a semitone a step: only the codes either side of hz
  // can be nearest.
  int above = 1;
  while (above <= 63 && musicdrv::FrequencyTable[above] < hz) ++above;
  int best = 1;
  double best_err = std::numeric_limits<double>::max();
  for (int c = std::max(above - 1, 1); c <= std::min(above, 63); ++c) {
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
  slots.reserve(notes.size() + 1);  // one a note, and a rest before the first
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
      // A pause after a note is that note's silence: whether it is its
      // articulation or a rest of its own is decided with the note.
      if (!slots.empty() && slots.back().pitch > 0 && std::abs(slots.back().end - n.start) < 1e-9)
        slots.back().end = end;
      else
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
  // The scale shows in the first few hundred notes; the tempo marks
  // follow the rest note by note.
  constexpr std::size_t kFitted = 256;
  const double counted = static_cast<double>(std::min(slots.size(), kFitted));
  for (int p = kFastest; p <= kSlowest + 2; ++p) {
    // The source's own tempo settles what the lengths alone leave open,
    // an eighth at one tempo against a quarter at twice it.
    if (hint > 0 && (p < hint / 1.9 || p > hint * 1.9)) continue;
    const double near = hint > 0 ? 0.02 * std::abs(std::log2(p / hint)) : 0;
    const auto total = [&](double fit) { return fit / counted + near; };
    // A period that cannot come out better stops early.
    const double cost =
        total(Fit(slots, p, kFitted, [&](double fit) { return !(total(fit) < best_cost); }));
    if (cost < best_cost) {
      best_cost = cost;
      best_period = p;
    }
  }
  // The melody starts at the period its first notes want, near that one.
  {
    const std::vector<Slot> opening(slots.begin(),
                                    slots.begin() + std::min<std::size_t>(slots.size(), 8));
    const int around = best_period;
    double opening_cost = std::numeric_limits<double>::max();
    const int near_hint = static_cast<int>(std::lround(hint));
    for (int p = kFastest; p <= kSlowest + 2; ++p) {
      // Near the lengths' own period, or near the source's tempo, which a
      // tempo map that changes right away leaves as the better guide.
      if (std::abs(p - around) > 3 && (hint <= 0 || std::abs(p - near_hint) > 3)) continue;
      const double cost = Fit(opening, p, opening.size(), [](double) { return false; }) +
                          1e-4 * std::abs(p - around);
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
  cells.reserve(std::min<std::size_t>(2 * slots.size(), model::kMaxNotes));
  std::vector<bool> kept(notes.size(), false);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const Slot& s = slots[k];
    const double target = s.end / ft;
    if (s.pitch > 0) {
      const double err = std::abs(now * ft - s.start) * 1000;
      out.report.largest_error_ms = std::max(out.report.largest_error_ms, err);
    }
    // A tempo mark moves the period one step as the driver does: faster
    // down to 8, slower up to 100 (from above 100 that is faster too).
    struct Option {
      int period;
      uint8_t mark;
      Cut cut;
      double err;
    };
    std::array<Option, 3> options{};
    std::size_t count = 0;
    const double slot = (s.end - s.start) / ft;  // fast ticks
    const bool next_same = k + 1 < slots.size() && slots[k + 1].pitch == s.pitch &&
                           std::abs(slots[k + 1].start - s.end) < 1e-6;
    for (const auto& [p, mark] : {std::pair<int, uint8_t>{period, 0},
                                  {std::max(period - 1, kFastest), 0x40},
                                  {std::min(period + 1, kSlowest), 0xC0}}) {
      if (mark != 0 && p == period) continue;
      // The note's own length decides its pieces; where it ends decides
      // whether a mark is worth it.
      const double ticks = 1 + (slot - period) / p;
      const double heard = (s.sound_end - s.start) / ft / p;
      // On whole ticks, as a file made from a melody is.
      const bool exact = std::abs(ticks - std::round(ticks)) < 0.1 &&
                         (s.pitch == 0 || std::abs(heard - std::round(heard)) < 0.1);
      const Cut pc = CutSlot(ticks, heard, next_same, s.pitch, exact);
      const double end = now + period + (pc.TotalTicks() - 1.0) * p;
      options[count++] = {p, mark, pc, std::abs(end - target) * ft};
    }
    // Exactly right (a file made from a melody; of two such, the one in
    // fewer pieces), or the melody has drifted far enough from the source
    // to be heard and the mark brings it back.
    std::size_t pick = 0;
    const auto exactly = [&](std::size_t o) {
      return options[o].err < 5e-4 && (o == 0 || options[0].err > 3 * options[o].err ||
                                       options[o].cut.Count() < options[0].cut.Count());
    };
    for (std::size_t o = 1; o < count; ++o) {
      if (exactly(o)) {
        if (!exactly(pick) || options[o].cut.Count() < options[pick].cut.Count() ||
            (options[o].cut.Count() == options[pick].cut.Count() &&
             options[o].err < options[pick].err))
          pick = o;
      } else if (!exactly(pick) && options[0].err > 0.015 && options[o].err < options[pick].err) {
        pick = o;
      }
    }
    const int chosen = options[pick].period;
    const uint8_t chosen_mark = options[pick].mark;
    const Cut& cut = options[pick].cut;
    for (int i = 0; i < cut.Count();) {
      const std::size_t room = static_cast<std::size_t>(model::kMaxNotes) - cells.size();
      if (room == 0) {
        out.report.truncated = true;
        break;
      }
      const Piece piece = cut.At(i);
      model::NoteCell cell =
          model::MakeNote(static_cast<uint8_t>(piece.code), piece.pitch == 0 ? 0 : piece.trait, 0,
                          static_cast<uint8_t>(piece.pitch));
      if (i == 0) cell.pitch |= chosen_mark;
      // A long note's tied wholes go in at once.
      const std::size_t n = std::min(static_cast<std::size_t>(i == 0 ? 1 : cut.Alike(i)), room);
      cells.insert(cells.end(), n, cell);
      i += static_cast<int>(n);
    }
    if (out.report.truncated) break;
    if (s.source >= 0 && !kept[static_cast<std::size_t>(s.source)]) {
      kept[static_cast<std::size_t>(s.source)] = true;
      ++out.report.notes_kept;
      if (s.moved) ++out.report.notes_moved;
    }
    now += period + (cut.TotalTicks() - 1.0) * chosen;
    period = chosen;
  }
  out.report.notes_written = static_cast<int>(cells.size());
  return out;
}

}  // namespace convert::internal
