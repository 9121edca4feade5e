// BASIC PLAY strings: T n (quarter notes a minute), L n, O n (0..6, O2 A is
// 440 Hz as PC-BASIC and GW-BASIC play it), < >, N n, P n, notes with #, +
// and -, dots, ML / MN / MS (the note sounds 1, 7/8 or 3/4 of its length).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <variant>

#include "internal.h"
#include "text.h"

namespace convert::internal {

namespace {

constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
constexpr int kKeyOfIndex0 = 36;                      // N1 (O0 C) is MIDI key 36

struct PlayState {
  long tempo = 120, length = 4, octave = 4;
  double fill = 7.0 / 8;
  double now = 0;
};

// One PLAY string; `c` walks the file so errors name its line and column.
std::optional<Error> Mml(TextCursor& c, std::size_t end, PlayState& s, Source& src) {
  const auto add = [&](int index, double length) {
    SourceNote n;
    n.start = s.now;
    if (index >= 0) {
      n.key = index + kKeyOfIndex0;
      n.hz = KeyToHz(n.key);
      n.end = s.now + length * s.fill;
      // A note that sounds to its end and the same pitch after it are one
      // tone: the speaker never stops between them.
      if (!src.notes.empty() && src.notes.back().key == n.key &&
          std::abs(src.notes.back().end - s.now) < 1e-9) {
        src.notes.back().end = n.end;
        s.now += length;
        return;
      }
    } else {
      n.end = s.now;
    }
    src.notes.push_back(n);
    s.now += length;
  };
  const auto dotted = [&](double length, double& out) -> std::optional<Error> {
    const TextCursor at = c;
    while (c.pos < end && c.Peek() == '.') {
      c.Take();
      length *= 1.5;
      if (length > 3600) return at.Fail("the dots make the note last more than an hour");
    }
    out = length;
    return std::nullopt;
  };
  const auto number = [&](long lo, long hi, const char* what) -> std::variant<long, Error> {
    while (c.pos < end && c.Peek() == ' ') c.Take();
    const TextCursor at = c;
    const long v = c.Number();
    if (v < 0) return at.Fail(std::string("a number is missing after ") + what);
    if (v < lo || v > hi)
      return at.Fail(std::string(what) + " takes " + std::to_string(lo) + ".." +
                     std::to_string(hi));
    return v;
  };
  while (c.pos < end) {
    const TextCursor at = c;
    const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(c.Take())));
    if (ch == ' ' || ch == ';') continue;
    if (src.notes.size() > 200000) return at.Fail("the program plays too many notes");
    const auto take = [&](long lo, long hi, const char* what, long& into) -> std::optional<Error> {
      auto v = number(lo, hi, what);
      if (v.index() == 1) return std::get<1>(v);
      into = std::get<0>(v);
      return std::nullopt;
    };
    if (ch == 'T') {
      if (auto e = take(32, 255, "T", s.tempo)) return e;
    } else if (ch == 'L') {
      if (auto e = take(1, 64, "L", s.length)) return e;
    } else if (ch == 'O') {
      if (auto e = take(0, 6, "O", s.octave)) return e;
    } else if (ch == '>') {
      s.octave = std::min(s.octave + 1, 6L);
    } else if (ch == '<') {
      s.octave = std::max(s.octave - 1, 0L);
    } else if (ch == 'N') {
      long n = 0;
      if (auto e = take(0, 84, "N", n)) return e;
      double length = 0;
      if (auto e = dotted(240.0 / (s.tempo * s.length), length)) return e;
      add(n == 0 ? -1 : static_cast<int>(n - 1), length);
    } else if ((ch >= 'A' && ch <= 'G') || ch == 'P' || ch == 'R') {
      int index = -1;
      if (ch <= 'G') {
        index = static_cast<int>(12 * s.octave) + kSemitone[ch - 'A'];
        if (c.pos < end && (c.Peek() == '#' || c.Peek() == '+')) {
          c.Take();
          ++index;
        } else if (c.pos < end && c.Peek() == '-') {
          c.Take();
          --index;
        }
        if (index < 0 || index > 83) return at.Fail("the note is outside the 7 octaves");
      }
      long len = s.length;
      const TextCursor lat = c;
      const long v = c.pos < end ? c.Number() : -1;
      if (v > 64) return lat.Fail("a note's length is 1..64");
      if (v > 0) len = v;
      if (index < 0 && v <= 0) return lat.Fail("a pause needs its length, 1..64");
      double length = 0;
      if (auto e = dotted(240.0 / (s.tempo * len), length)) return e;
      add(index, length);
    } else if (ch == 'M') {
      const char m = c.pos < end
                         ? static_cast<char>(std::toupper(static_cast<unsigned char>(c.Take())))
                         : '\0';
      if (m == 'N')
        s.fill = 7.0 / 8;
      else if (m == 'L')
        s.fill = 1;
      else if (m == 'S')
        s.fill = 3.0 / 4;
      else if (m != 'F' && m != 'B')
        return at.Fail("M is followed by N, L, S, F or B");
    } else if (ch == 'V') {
      long ignored = 0;
      if (auto e = take(0, 15, "V", ignored)) return e;
    } else if (ch == 'X' || ch == '=') {
      return at.Fail("strings and variables inside PLAY cannot be read");
    } else {
      return at.Fail(std::string("PLAY does not know ") + ch);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Source> ReadPlay(std::span<const uint8_t> bytes) {
  TextCursor c{bytes};
  PlayState s;
  Source src;
  bool any = false, tempo_seen = false;
  while (!c.AtEnd()) {
    const char ch = c.Peek();
    if (ch == '"') {
      // A string that is no PLAY argument: skipped whole.
      c.Take();
      while (!c.AtEnd() && c.Peek() != '"' && c.Peek() != '\n') c.Take();
      if (!c.AtEnd() && c.Peek() == '"') c.Take();
      continue;
    }
    if (ch == '\'' ||
        ((c.pos == 0 || !std::isalnum(bytes[c.pos - 1])) && (ch == 'R' || ch == 'r') &&
         Lower(c.Peek(1)) == 'e' && Lower(c.Peek(2)) == 'm')) {
      while (!c.AtEnd() && c.Peek() != '\n') c.Take();  // remarks
      continue;
    }
    const bool word_start = c.pos == 0 || !std::isalnum(bytes[c.pos - 1]);
    if (word_start && Lower(ch) == 'p' && Lower(c.Peek(1)) == 'l' && Lower(c.Peek(2)) == 'a' &&
        Lower(c.Peek(3)) == 'y' && !std::isalnum(static_cast<unsigned char>(c.Peek(4)))) {
      for (int i = 0; i < 4; ++i) c.Take();
      while (c.Peek() == ' ' || c.Peek() == '\t') c.Take();
      if (c.Peek() != '"') return c.Fail("only PLAY with a string in quotes can be read");
      c.Take();
      std::size_t end = c.pos;
      while (end < bytes.size() && bytes[end] != '"' && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
      if (!tempo_seen) {
        // The first tempo stands for the whole when the notes are fitted.
        for (std::size_t i = c.pos; i + 1 < end; ++i)
          if (std::toupper(bytes[i]) == 'T' && std::isdigit(bytes[i + 1])) {
            // T's digits, and only those inside the string.
            long tempo = 0;
            for (std::size_t j = i + 1; j < end && std::isdigit(bytes[j]) && tempo < 1000; ++j)
              tempo = tempo * 10 + (bytes[j] - '0');
            src.quarter_seconds = 60.0 / std::clamp(static_cast<double>(tempo), 32.0, 255.0);
            tempo_seen = true;
            break;
          }
      }
      if (auto e = Mml(c, end, s, src)) return *e;
      if (!c.AtEnd() && c.Peek() == '"') c.Take();
      any = true;
      continue;
    }
    c.Take();
  }
  if (!any) return TextError(1, 1, "there is no PLAY statement with a string");
  if (!tempo_seen) src.quarter_seconds = 0.5;
  src.end = s.now;
  for (const SourceNote& n : src.notes) src.report.notes_read += n.hz > 0;
  return src;
}

namespace {

const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Choice {
  long tempo = 0, length = 0;
  bool dot = false;
  double seconds = 0;
};

// 240 f / (T L) for every tempo and length, f = 1 or 1.5 (a dot): what a
// note lasts, as the search below would work it out, which asks it often.
constexpr long kMostTL = 255 * 64;
const std::array<std::vector<double>, 2>& Lasting() {
  static const std::array<std::vector<double>, 2> table = [] {
    std::array<std::vector<double>, 2> t;
    for (int dot = 0; dot < 2; ++dot) {
      const double f = dot ? 1.5 : 1.0;
      t[static_cast<std::size_t>(dot)].resize(kMostTL + 1);
      for (long n = 1; n <= kMostTL; ++n)
        t[static_cast<std::size_t>(dot)][static_cast<std::size_t>(n)] =
            240.0 * f / static_cast<double>(n);
    }
    return t;
  }();
  return table;
}

// The tempo and length that last nearest to `want` seconds, keeping the
// tempo in force when it comes within a tenth of a millisecond.
Choice Nearest(double want, long tempo) {
  const std::array<std::vector<double>, 2>& lasting = Lasting();
  const auto seconds = [&](bool dot, long t, long l) {
    const long n = t * l;
    return n >= 1 && n <= kMostTL ? lasting[dot ? 1 : 0][static_cast<std::size_t>(n)]
                                  : 240.0 * (dot ? 1.5 : 1.0) / static_cast<double>(n);
  };
  Choice best;
  double best_err = 1e9;
  // First with the tempo in force, where the length follows from it.
  for (const bool dot : {false, true}) {
    const double f = dot ? 1.5 : 1.0;
    const long l0 = std::lround(240.0 * f / (static_cast<double>(tempo) * want));
    for (long l = std::max(1L, l0 - 1); l <= std::min(64L, l0 + 1); ++l) {
      const double s = seconds(dot, tempo, l);
      if (std::abs(s - want) < best_err - 1e-12) {
        best = {tempo, l, dot, s};
        best_err = std::abs(s - want);
      }
    }
  }
  if (best_err < 1e-4) return best;
  for (long l = 1; l <= 64; ++l)
    for (const bool dot : {false, true}) {
      const double f = dot ? 1.5 : 1.0;
      // Positive: truncating is flooring.
      const double t = 240.0 * f / (static_cast<double>(l) * want);
      const long lo = std::clamp(static_cast<long>(t), 32L, 255L);
      const long hi = std::clamp(lo + 1, 32L, 255L);
      for (long k = lo; k <= hi; ++k) {
        const double s = seconds(dot, k, l);
        const double err = std::abs(s - want);
        if (err < best_err - 1e-12) {
          best = {k, l, dot, s};
          best_err = err;
        }
      }
    }
  return best;
}

}  // namespace

std::vector<uint8_t> WritePlay(const Melody& melody, const Timeline& t) {
  const std::vector<HeardNote> heard = HeardNotes(melody, t);
  std::vector<std::string> words;
  // Opens at the melody's own quarter note (64 ticks), so that a reader
  // knows its pace before the exact lengths follow.
  const double tick =
      t.ticks.size() >= 2 ? ClockToSeconds(t.ticks[1].clock - t.ticks[0].clock) : 0.01;
  long tempo = std::clamp(std::lround(60.0 / (64 * tick)), 32L, 255L);
  const long opening_tempo = tempo;
  long octave = -1;
  double written = 0;  // seconds the PLAY strings have taken so far
  const double shortest = 240.0 / (255.0 * 64);
  // Each sound and each silence to its exact end: what one comes out too
  // long or short is taken off the next.
  char fill = 'L';  // ML: a note sounds all its length
  const auto item = [&](int key, double until, char mode) {
    for (;;) {
      double want = until - written;
      if (key < 0 && want < shortest / 2) return;
      // A long sound is as coarse as 240 / (T L) is: most of it in one word,
      // the last 40 ms in a second, fine one (the tone runs on between them).
      const bool split = want > 0.06 && (key < 0 || mode == 'L');
      if (split) want -= 0.04;
      const Choice c = Nearest(std::max(want, shortest), tempo);
      std::string w;
      // Appended piece by piece: GCC 12 at -O3 warns of an overlap that
      // cannot happen in a literal plus a temporary (-Wrestrict).
      if (key >= 0 && mode != fill) {
        w += 'M';
        w += mode;
        fill = mode;
      }
      if (c.tempo != tempo) {
        w += 'T';
        w += std::to_string(c.tempo);
        tempo = c.tempo;
      }
      if (key < 0) {
        w += 'P';
        w += std::to_string(c.length);
      } else {
        const int index = std::clamp(key - kKeyOfIndex0, 0, 83);
        if (index / 12 != octave) {
          octave = index / 12;
          w += 'O';
          w += std::to_string(octave);
        }
        w += kNames[index % 12];
        w += std::to_string(c.length);
      }
      if (c.dot) w += ".";
      words.push_back(w);
      written += c.seconds;
      if (!split) return;
    }
  };
  for (const HeardNote& h : heard) {
    const double sound_end = ClockToSeconds(h.end), slot_end = ClockToSeconds(h.slot_end);
    if (h.start == h.end) {
      item(-1, slot_end, fill);
      continue;
    }
    const int key = static_cast<int>(std::lround(HzToKey(h.hz)));
    const double gap = slot_end - sound_end;
    bool done = false;
    if (gap > 1e-6 && gap < shortest) {
      // A silence shorter than PLAY's shortest pause: the note's end is
      // played as MS (silent for its last quarter) or MN (its last eighth).
      for (const auto& [mode, k] : {std::pair<char, double>{'S', 4}, {'N', 8}}) {
        const double x = sound_end - written - (k - 1) * gap;
        if (x < shortest || k * gap < shortest) continue;
        item(key, written + x, 'L');
        item(key, slot_end, mode);
        done = true;
        break;
      }
    }
    if (!done && gap > 1e-6 && gap < shortest && slot_end - written >= shortest) {
      // Too short to split: one word whose own fill comes nearest.
      const double y = slot_end - written, want = sound_end - written;
      const char mode = std::abs(0.75 * y - want) < std::abs(0.875 * y - want) ? 'S' : 'N';
      if (std::abs((mode == 'S' ? 0.75 : 0.875) * y - want) < shortest - gap) {
        item(key, slot_end, mode);
        done = true;
      }
    }
    if (!done) {
      item(key, sound_end, 'L');
      item(-1, slot_end, fill);
    }
  }
  std::string out = "10 REM Sonatrix melody: " + std::to_string(melody.notes.size()) + " notes\r\n";
  int number = 20;
  std::string line = "MLT" + std::to_string(opening_tempo);
  const auto flush = [&]() {
    out += std::to_string(number) + " PLAY \"" + line + "\"\r\n";
    number += 10;
    line.clear();
  };
  for (const std::string& w : words) {
    if (line.size() + w.size() > 200) flush();
    line += w;
  }
  if (!line.empty()) flush();
  out += std::to_string(number) + " END\r\n";
  return {out.begin(), out.end()};
}

}  // namespace convert::internal
