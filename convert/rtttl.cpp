// Ringtones: name:defaults:notes, as the common microcontroller players and
// rtttl-parse read them: b is quarter notes a minute, octaves 4..7 with a4 at
// 440 Hz, and a dot before the octave.
#include <algorithm>
#include <cmath>
#include <map>

#include "internal.h"
#include "text.h"

namespace convert::internal {

namespace {

// Converts between ringtone text and timed notes. Reading takes the name, the defaults and the
// notes in that order through one TextCursor, and a running clock gives each note its start in
// seconds. Writing goes the other way in two passes: heard notes are first rounded to a grid of
// 32nds at a single tempo, and the text is built only once the commonest length and octave are
// known, because they stand in the header before the notes.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g

bool IsDuration(long d) {
  return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32 || d == 64;
}

}  // namespace

Result<Source> ReadRtttl(std::span<const uint8_t> bytes) {
  TextCursor c{bytes};
  c.SkipSpace();
  // The name: anything up to the first colon.
  while (!c.AtEnd() && c.Peek() != ':') {
    if (c.Peek() == '\n' || c.Peek() == ',')
      return c.Fail("a ringtone starts with its name and a colon");
    c.Take();
  }
  if (c.AtEnd()) return c.Fail("a ringtone needs name:defaults:notes; there is no colon");
  c.Take();
  long dur = 4, octave = 6, bpm = 63;  // the format's own defaults
  for (;;) {
    c.SkipSpace();
    if (c.Peek() == ':') {
      c.Take();
      break;
    }
    if (c.AtEnd()) return c.Fail("the defaults are not followed by a colon and the notes");
    // A copy of the cursor, so that an error found after the value is read still points at the
    // key.
    const TextCursor key_at = c;
    const char key = Lower(c.Take());
    c.SkipSpace();
    if (c.Peek() != '=') return c.Fail("a default is written as d=4, o=5 or b=120");
    c.Take();
    c.SkipSpace();
    const TextCursor at = c;
    const long v = c.Number();
    if (v < 0) return at.Fail("a number is missing after =");
    if (key == 'd') {
      if (!IsDuration(v)) return at.Fail("the default length must be 1, 2, 4, 8, 16, 32 or 64");
      dur = v;
    } else if (key == 'o') {
      if (v > 8) return at.Fail("the default octave must be 0..8");
      octave = v;
    } else if (key == 'b') {
      if (v < 1 || v > 900) return at.Fail("the tempo must be 1..900 beats a minute");
      bpm = v;
    } else if (key != 'l' && key != 's') {
      // The keys l and s are accepted, but their numbers are read and dropped.
      return key_at.Fail(std::string("an unknown default ") + key);
    }
    c.SkipSpace();
    // The comma is optional here, so defaults parted by spaces alone also pass.
    if (c.Peek() == ',') c.Take();
  }
  Source src;
  // Seconds in a whole note, four quarters: at b=120 it is 2, and a quarter is 0.5.
  const double whole = 240.0 / static_cast<double>(bpm);
  src.quarter_seconds = whole / 4;
  double now = 0;
  for (;;) {
    c.SkipSpace();
    if (c.AtEnd()) break;
    const TextCursor at = c;
    long d = c.Number();
    if (d >= 0 && !IsDuration(d)) return at.Fail("a length must be 1, 2, 4, 8, 16, 32 or 64");
    // Number gives -1 when the note has no digits in front, and the default length applies.
    if (d < 0) d = dur;
    const char letter = Lower(c.Peek());
    int semitone = -1;
    if (letter >= 'a' && letter <= 'g')
      semitone = kSemitone[letter - 'a'];
    else if (letter == 'h')
      semitone = 11;
    else if (letter != 'p')
      return c.Fail("a note must be a..g, h or p");
    c.Take();
    if (c.Peek() == '#' || c.Peek() == '_') {
      c.Take();
      // A sharp on b gives 12, which carries into the next octave when the key is worked out. On a
      // pause the sign is skipped without effect.
      if (semitone >= 0) ++semitone;
    }
    bool dotted = false;
    if (c.Peek() == '.') {
      c.Take();
      dotted = true;
    }
    long o = octave;
    if (std::isdigit(static_cast<unsigned char>(c.Peek()))) {
      const TextCursor oat = c;
      o = c.Number();
      if (o > 8) return oat.Fail("an octave must be 0..8");
    }
    // The dot is taken on either side of the octave; written on both, it still lengthens the note
    // only once.
    if (c.Peek() == '.') {
      c.Take();
      dotted = true;
    }
    c.SkipSpace();
    if (!c.AtEnd() && c.Peek() != ',') return c.Fail("notes are separated by commas");
    // A comma after the last note does no harm: the loop then finds the end and stops.
    if (!c.AtEnd()) c.Take();
    const double length = whole / static_cast<double>(d) * (dotted ? 1.5 : 1.0);
    SourceNote n;
    n.start = now;
    // Players leave a little air after each note: the editor's non-legato.
    n.end = now + length * 7 / 8;
    if (semitone >= 0) {
      // Octave 4 starts at key 60, so a4 is 12 * 5 + 9 = 69, which KeyToHz turns into 440 Hz.
      n.key = static_cast<int>(12 * (o + 1) + semitone);
      n.hz = KeyToHz(n.key);
    } else {
      // A pause keeps hz at 0, which marks it as a rest, and has no sounding part.
      n.end = now;
    }
    src.notes.push_back(n);
    // The clock moves by the full length, not the shortened sound, so the air stays inside the
    // note's own slot.
    now += length;
    if (src.notes.size() > 200000) return at.Fail("the ringtone has too many notes");
  }
  // No later note marks where the last slot ends, so it is given here.
  src.end = now;
  for (const SourceNote& n : src.notes) src.report.notes_read += n.hz > 0;
  return src;
}

namespace {

const char* const kNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// Lengths in 32nds that one ringtone note can have.
struct Length {
  int units;
  int dur;
  bool dot;
};
// Split relies on this order, longest first, and on the final entry of one unit, which lets any
// positive count come out exactly. 11 units become a quarter (8) and a dotted 16th (3).
constexpr Length kLengths[] = {{48, 1, true}, {32, 1, false}, {24, 2, true}, {16, 2, false},
                               {12, 4, true}, {8, 4, false},  {6, 8, true},  {4, 8, false},
                               {3, 16, true}, {2, 16, false}, {1, 32, false}};

// `units` 32nds as ringtone lengths, longest first.
std::vector<Length> Split(long units) {
  std::vector<Length> out;
  for (const Length& l : kLengths)
    while (units >= l.units) {
      out.push_back(l);
      units -= l.units;
    }
  return out;
}

}  // namespace

std::vector<uint8_t> WriteRtttl(const Melody& melody, const Timeline& t, const std::string& name) {
  const std::vector<HeardNote> heard = HeardNotes(melody, t);
  // One tempo: the melody's own 32nd on average, by sound.
  long units = 0;
  for (const HeardNote& h : heard)
    units +=
        musicdrv::NoteUnits[melody.notes[static_cast<std::size_t>(h.note - 1)].attribute & 0x0F];
  const double seconds = ClockToSeconds(t.end);
  // A quarter is eight 32nds: 64 units in 4 seconds are 0.0625 s each, so 0.5 s a quarter and 120
  // beats. The clamp keeps to the tempo range ReadRtttl accepts.
  const long bpm =
      std::clamp(std::lround(60.0 / (8 * seconds / static_cast<double>(units))), 1L, 900L);
  const double unit = 60.0 / static_cast<double>(bpm) / 8;  // seconds per 32nd
  struct Item {
    int key;  // -1 = pause
    std::vector<Length> lengths;
  };
  std::vector<Item> items;
  long written = 0;  // 32nds so far
  // Takes an absolute end time, not a length, so rounding errors do not add up. With a unit of
  // 0.0625 s, an end at 0.30 s rounds to 5 units and one at 0.60 s to 10. An item that would get
  // no units is left out.
  const auto add = [&](int key, double until) {
    const long to = std::lround(until / unit);
    if (to <= written) return;
    items.push_back({key, Split(to - written)});
    written = to;
  };
  for (const HeardNote& h : heard) {
    const double slot_end = ClockToSeconds(h.slot_end);
    if (h.start == h.end) {
      add(-1, slot_end);
      continue;
    }
    int key = static_cast<int>(std::lround(HzToKey(h.hz)));
    while (key < 60) key += 12;  // players know octaves 4..7 only
    const uint8_t trait = melody.notes[static_cast<std::size_t>(h.note - 1)].Trait();
    // The players' own articulation stands for non-legato and legato; a
    // staccato is as short as it sounds.
    if (trait == 2) {
      const long before = written;
      add(key, ClockToSeconds(h.end));
      // When the sound rounds to no units, its end is tried one 32nd later so that the note is not
      // lost. The pause below takes what remains of the slot, if anything.
      if (written == before) add(key, ClockToSeconds(h.end) + unit);
      add(-1, slot_end);
    } else {
      add(key, slot_end);
    }
  }
  // Pauses count towards the default length, since they carry one, but not towards the octave.
  std::map<int, int> dur_count, oct_count;
  for (const Item& i : items) {
    for (const Length& l : i.lengths) ++dur_count[l.dur];
    if (i.key >= 0) ++oct_count[i.key / 12 - 1];
  }
  const auto most = [](const std::map<int, int>& m, int fallback) {
    int best = fallback, n = -1;
    // The map runs in ascending order and only a higher count wins, so a tie goes to the smaller
    // number; an empty map gives the fallback.
    for (const auto& [k, c] : m)
      if (c > n) {
        best = k;
        n = c;
      }
    return best;
  };
  const int d = most(dur_count, 4), o = most(oct_count, 5);
  std::string clean;
  // Dropping punctuation keeps colons and commas out of the name, where they would end it or make
  // ReadRtttl reject it.
  for (const char ch : name)
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ') clean += ch;
  if (clean.empty()) clean = "sonatrix";
  clean = clean.substr(0, 10);
  std::string out = clean + ":d=" + std::to_string(d) + ",o=" + std::to_string(o) +
                    ",b=" + std::to_string(bpm) + ":";
  bool first = true;
  // An item split into several lengths is written as that many notes of the same key, one after
  // another.
  for (const Item& i : items)
    for (const Length& l : i.lengths) {
      if (!first) out += ',';
      first = false;
      // Length and octave are left out when they equal the defaults, which a reader fills in
      // again.
      if (l.dur != d) out += std::to_string(l.dur);
      if (i.key < 0) {
        out += 'p';
        if (l.dot) out += '.';
        continue;
      }
      out += kNames[i.key % 12];
      if (l.dot) out += '.';
      if (i.key / 12 - 1 != o) out += std::to_string(i.key / 12 - 1);
    }
  out += '\n';
  return {out.begin(), out.end()};
}

}  // namespace convert::internal
