// Standard MIDI Files: a small reader and writer (see README for why no
// library). One MIDI tick is one player tick, so every sound change lands
// on a tick; tempo events follow the driver's period and keep the file's
// clock within microseconds of the speaker's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <string_view>

#include "internal.h"

namespace convert::internal {

namespace {

// ---------------------------------------------------------------- reading

struct RawNote {
  uint64_t on = 0, off = 0;  // ticks
  int key = 0;
  int track = 0, channel = 0;
};

struct Reader {
  std::span<const uint8_t> b;
  std::size_t pos = 0;
  std::size_t limit = 0;
  Error error;
  bool failed = false;

  bool Fail(std::size_t at, std::string message) {
    if (!failed) error = ByteError(static_cast<int64_t>(at), std::move(message));
    failed = true;
    return false;
  }
  bool Byte(uint8_t& v) {
    if (pos >= limit) return Fail(pos, "the track ends inside an event");
    v = b[pos++];
    return true;
  }
  bool VarLen(uint32_t& v) {
    v = 0;
    const std::size_t at = pos;
    for (int i = 0; i < 4; ++i) {
      uint8_t c = 0;
      if (!Byte(c)) return false;
      v = v << 7 | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return Fail(at, "a variable-length number is longer than 4 bytes");
  }
};

uint32_t Be(std::span<const uint8_t> b, std::size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

Result<Source> ReadMidi(std::span<const uint8_t> bytes, const ImportOptions& options) {
  std::size_t at = 0;
  // A RIFF-wrapped file (RMID) holds the MIDI file in its "data" chunk.
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
    std::size_t p = 12;
    while (p + 8 <= bytes.size() && std::memcmp(bytes.data() + p, "data", 4) != 0)
      p += 8 + ((bytes[p + 4] | bytes[p + 5] << 8 | bytes[p + 6] << 16 |
                 static_cast<std::size_t>(bytes[p + 7]) << 24) +
                1) /
                   2 * 2;
    if (p + 8 > bytes.size()) return ByteError(12, "the RMID file has no data chunk");
    at = p + 8;
  }
  if (bytes.size() < at + 14 || std::memcmp(bytes.data() + at, "MThd", 4) != 0)
    return ByteError(static_cast<int64_t>(at), "not a MIDI file: it does not start with MThd");
  const uint32_t header_len = Be(bytes, at + 4, 4);
  if (header_len < 6 || header_len > bytes.size() - at - 8)
    return ByteError(static_cast<int64_t>(at + 4), "the MIDI header's length is wrong");
  const int format = static_cast<int>(Be(bytes, at + 8, 2));
  const uint32_t division = Be(bytes, at + 12, 2);
  if (format > 2)
    return ByteError(static_cast<int64_t>(at + 8),
                     "MIDI file format " + std::to_string(format) + " is not known");
  if (division == 0) return ByteError(static_cast<int64_t>(at + 12), "the MIDI division is 0");
  double smpte_tick = 0;  // seconds per tick for time-code division
  if (division & 0x8000) {
    const int fps = 256 - static_cast<int>(division >> 8);
    const int per_frame = static_cast<int>(division & 0xFF);
    if (per_frame == 0 || (fps != 24 && fps != 25 && fps != 29 && fps != 30))
      return ByteError(static_cast<int64_t>(at + 12), "the MIDI time-code division is wrong");
    smpte_tick = 1.0 / ((fps == 29 ? 29.97 : fps) * per_frame);
  }

  std::vector<RawNote> notes;
  std::map<uint64_t, uint32_t> tempi;  // tick -> microseconds per quarter
  std::vector<uint64_t> track_end;
  std::span<const uint8_t> own;
  std::size_t p = at + 8 + header_len;
  int track = 0;
  while (p + 8 <= bytes.size()) {
    const uint32_t len = Be(bytes, p + 4, 4);
    if (len > bytes.size() - p - 8)
      return ByteError(static_cast<int64_t>(p + 4), "the chunk is longer than the file");
    if (std::memcmp(bytes.data() + p, "MTrk", 4) != 0) {
      p += 8 + len;  // chunks of unknown kinds are skipped, as the format says
      continue;
    }
    ++track;
    Reader r{bytes, p + 8, p + 8 + len, {}, false};
    uint64_t tick = 0;
    uint8_t status = 0;
    // Keys sounding, per channel and key: the ticks they began at.
    std::map<int, std::vector<uint64_t>> open;
    bool ended = false;
    while (r.pos < r.limit && !ended) {
      uint32_t delta = 0;
      if (!r.VarLen(delta)) return r.error;
      tick += delta;
      const std::size_t event_at = r.pos;
      uint8_t first = 0;
      if (!r.Byte(first)) return r.error;
      if (first & 0x80) {
        if (first < 0xF0) status = first;
        if (first >= 0xF0) status = 0;  // system messages cancel running status
      } else {
        if (status == 0)
          return ByteError(static_cast<int64_t>(event_at), "a data byte without a status byte");
        --r.pos;
        first = status;
      }
      if (first == 0xFF) {
        uint8_t type = 0;
        uint32_t n = 0;
        if (!r.Byte(type) || !r.VarLen(n)) return r.error;
        if (n > r.limit - r.pos)
          return ByteError(static_cast<int64_t>(event_at),
                           "a meta event runs past the track's end");
        if (type == 0x51 && n == 3 && smpte_tick == 0) {
          const uint32_t us = Be(bytes, r.pos, 3);
          if (us == 0) return ByteError(static_cast<int64_t>(r.pos), "a tempo of 0 microseconds");
          tempi[tick] = us;
        }
        if (type == 0x7F && n >= kOwnMelodyTag.size() &&
            std::memcmp(bytes.data() + r.pos, kOwnMelodyTag.data(), kOwnMelodyTag.size()) == 0)
          own = bytes.subspan(r.pos + kOwnMelodyTag.size(), n - kOwnMelodyTag.size());
        if (type == 0x2F) ended = true;
        r.pos += n;
        continue;
      }
      if (first == 0xF0 || first == 0xF7) {
        uint32_t n = 0;
        if (!r.VarLen(n)) return r.error;
        if (n > r.limit - r.pos)
          return ByteError(static_cast<int64_t>(event_at),
                           "a system exclusive message runs past the track's end");
        r.pos += n;
        continue;
      }
      if (first >= 0xF0)
        return ByteError(static_cast<int64_t>(event_at),
                         "the status byte is not allowed in a MIDI file");
      const int kind = first >> 4, channel = first & 0x0F;
      uint8_t d1 = 0, d2 = 0;
      if (!r.Byte(d1)) return r.error;
      if (kind != 0xC && kind != 0xD && !r.Byte(d2)) return r.error;
      if ((d1 | d2) & 0x80)
        return ByteError(static_cast<int64_t>(r.pos - 1), "a data byte above 127");
      const int slot = channel * 128 + d1;
      if (kind == 0x9 && d2 > 0) {
        open[slot].push_back(tick);
      } else if (kind == 0x8 || kind == 0x9) {
        auto it = open.find(slot);
        if (it != open.end() && !it->second.empty()) {
          const uint64_t on = it->second.front();
          it->second.erase(it->second.begin());
          if (tick > on) notes.push_back({on, tick, d1, track, channel + 1});
        }
      }
    }
    // Keys never let go end with the track.
    for (auto& [slot, ons] : open)
      for (const uint64_t on : ons)
        if (tick > on) notes.push_back({on, tick, slot % 128, track, slot / 128 + 1});
    track_end.push_back(tick);
    p += 8 + len;
  }
  if (track == 0) return ByteError(static_cast<int64_t>(p), "the MIDI file has no track");

  Source src;
  src.own_melody = own;
  src.report.notes_read = static_cast<int>(notes.size());
  // ---- the voice: the track and channel asked for, else those with most notes.
  // Tracks count apart in a multi-track file or when one is asked for.
  const bool by_track = format != 0 || options.track != 0;
  std::map<std::pair<int, int>, int> counts;
  for (const RawNote& n : notes)
    if ((options.track == 0 || n.track == options.track) &&
        (options.channel == 0 || n.channel == options.channel))
      ++counts[{by_track ? n.track : 0, n.channel}];
  if (counts.empty()) {
    if (options.track > track)
      return ByteError(0, "there is no track " + std::to_string(options.track) + "; the file has " +
                              std::to_string(track));
    return ByteError(0, "the track and channel chosen hold no notes");
  }
  std::pair<int, int> pick{-1, -1};
  int most = std::numeric_limits<int>::min();
  for (const auto& [key, c] : counts) {
    // Channel 10 is drums: only when nothing else sounds.
    const int weight = key.second == 10 && options.channel != 10 ? c - (1 << 30) : c;
    if (weight > most) {
      most = weight;
      pick = key;
    }
  }
  std::vector<RawNote> voice;
  for (const RawNote& n : notes)
    if ((!by_track || n.track == pick.first) && n.channel == pick.second) voice.push_back(n);
  // ---- one voice: at each moment the highest note.
  std::sort(voice.begin(), voice.end(), [](const RawNote& a, const RawNote& b) {
    return a.on != b.on ? a.on < b.on : a.key > b.key;
  });
  std::vector<RawNote> line;
  for (const RawNote& n : voice) {
    if (!line.empty() && n.on < line.back().off) {
      RawNote& prev = line.back();
      if (n.key > prev.key && n.on > prev.on) {
        prev.off = n.on;  // a higher note takes over
        line.push_back(n);
      }
      ++src.report.chords_reduced;
      continue;
    }
    line.push_back(n);
  }

  // ---- ticks to seconds through the tempo map.
  const auto seconds = [&](uint64_t t) {
    if (smpte_tick > 0) return static_cast<double>(t) * smpte_tick;
    double s = 0;
    uint64_t from = 0;
    double us = 500000;
    for (const auto& [tick, tempo] : tempi) {
      if (tick >= t) break;
      s += static_cast<double>(tick - from) * us / division;
      from = tick;
      us = tempo;
    }
    return (s + static_cast<double>(t - from) * us / division) * 1e-6;
  };
  // The map walked once for all notes, in order.
  std::vector<std::pair<uint64_t, double>> at_tick;  // tempo change tick -> seconds there
  {
    double s = 0, us = 500000;
    uint64_t from = 0;
    for (const auto& [tick, tempo] : tempi) {
      s += static_cast<double>(tick - from) * us / division;
      at_tick.push_back({tick, s});
      from = tick;
      us = tempo;
    }
  }
  const auto fast_seconds = [&](uint64_t t) {
    if (smpte_tick > 0 || tempi.empty()) return seconds(t);
    auto it = std::upper_bound(at_tick.begin(), at_tick.end(), std::make_pair(t, 1e300));
    if (it == at_tick.begin()) return static_cast<double>(t) * 500000 / division * 1e-6;
    --it;
    const double us = tempi.at(it->first);
    return (it->second + static_cast<double>(t - it->first) * us / division) * 1e-6;
  };
  for (const RawNote& n : line)
    src.notes.push_back({fast_seconds(n.on), fast_seconds(n.off), KeyToHz(n.key), n.key});
  const int end_track = by_track ? pick.first : 1;
  if (end_track >= 1 && static_cast<std::size_t>(end_track) <= track_end.size())
    src.end = fast_seconds(track_end[static_cast<std::size_t>(end_track - 1)]);
  if (smpte_tick == 0) {
    const auto first = tempi.find(0);
    src.quarter_seconds = (first != tempi.end() ? first->second : 500000) * 1e-6;
  }
  return src;
}

// ---------------------------------------------------------------- writing

namespace {

// At one tick: tempo, note off, bend, note on (`order`); the bytes of an
// event held in place, as there are hundreds of thousands.
struct Event {
  uint64_t tick = 0;
  int order = 0;
  uint8_t size = 0;
  std::array<uint8_t, 22> bytes{};

  Event() = default;
  Event(uint64_t t, int o, std::initializer_list<uint8_t> b)
      : tick(t), order(o), size(static_cast<uint8_t>(b.size())) {
    std::copy(b.begin(), b.end(), bytes.begin());
  }
  bool operator<(const Event& e) const { return tick != e.tick ? tick < e.tick : order < e.order; }
};

void VarLen(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t buf[10];
  int n = 0;
  buf[n++] = static_cast<uint8_t>(v & 0x7F);
  while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n) out.push_back(buf[--n]);
}

// Appends the track chunk of `events`, which come in time order, after
// `first`, the bytes of an event at tick 0 too long to hold in place.
void Track(const std::vector<Event>& events, uint64_t end, std::vector<uint8_t>& out,
           std::span<const uint8_t> first = {}) {
  const std::size_t at = out.size();
  out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  out.reserve(out.size() + 5 * events.size() + first.size() + 9);
  if (!first.empty()) {
    out.push_back(0);
    out.insert(out.end(), first.begin(), first.end());
  }
  uint64_t now = 0;
  for (const Event& e : events) {
    VarLen(out, e.tick - now);
    now = e.tick;
    out.insert(out.end(), e.bytes.begin(), e.bytes.begin() + e.size);
  }
  VarLen(out, end > now ? end - now : 0);
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  const std::size_t size = out.size() - at - 8;
  for (int i = 0; i < 4; ++i)
    out[at + 4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(size >> (8 * (3 - i)));
}

// In time order, those at one tick and order as they were added.
void InOrder(std::vector<Event>& events) {
  if (!std::is_sorted(events.begin(), events.end())) std::stable_sort(events.begin(), events.end());
}

// A meta event of this file's own short names and signatures: at most 19
// bytes of data, so that its length is one byte and it fits in place.
Event Meta(uint64_t tick, int order, uint8_t type, std::string_view data) {
  data = data.substr(0, 19);
  Event e(tick, order, {0xFF, type, static_cast<uint8_t>(data.size())});
  for (const char c : data) e.bytes[e.size++] = static_cast<uint8_t>(c);
  return e;
}

}  // namespace

std::vector<uint8_t> WriteMidi(const Melody& melody, const Timeline& t, int type) {
  const std::vector<Tick>& ticks = t.ticks;
  // Asked in time order nearly always: a search forward from the last
  // answer, by doubling steps.
  std::size_t last_tick = 0;
  const auto tick_of = [&](uint64_t clock) {
    const auto before = [](const Tick& k, uint64_t c) { return k.clock < c; };
    std::size_t lo = last_tick, step = 1;
    if (lo > 0 && ticks[lo - 1].clock >= clock) lo = 0;
    while (lo + step < ticks.size() && ticks[lo + step].clock < clock) {
      lo += step;
      step *= 2;
    }
    const auto from = ticks.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto to = ticks.begin() + static_cast<std::ptrdiff_t>(std::min(lo + step, ticks.size()));
    last_tick = static_cast<std::size_t>(std::lower_bound(from, to, clock, before) - ticks.begin());
    return static_cast<uint64_t>(last_tick);
  };
  const uint64_t end_tick = ticks.size();
  std::vector<Event> tempo_track, notes_track;
  tempo_track.push_back(Meta(0, 0, 0x03, "Sonatrix melody"));
  tempo_track.push_back(Meta(0, 0, 0x58, std::string("\x04\x02\x18\x08", 4)));

  // ---- tempo: one quarter note is 64 ticks; each tick lasts its period.
  {
    double exact_us = 0, file_us = 0;
    uint32_t current = 0;
    uint64_t last_clocks = 0;
    // What a tick adds to each clock, kept while its period stands.
    uint64_t step_clocks = 0;
    double exact_step = 0;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      const uint64_t next = k + 1 < ticks.size() ? ticks[k + 1].clock : t.end;
      const double clocks = static_cast<double>(next - ticks[k].clock);
      const double drift = file_us - exact_us;  // the file runs late when > 0
      uint32_t v = current;
      // The same period and no drift to make up: the tempo stands.
      if (next - ticks[k].clock != last_clocks || std::abs(drift) > 20) {
        last_clocks = next - ticks[k].clock;
        const double want = clocks * 64 * 1e6 / kPitHz;  // microseconds per quarter
        const uint32_t lo = static_cast<uint32_t>(std::floor(want)), hi = lo + 1;
        if (v != lo && v != hi) v = static_cast<uint32_t>(std::lround(want));
        if (drift > 20) v = lo;
        if (drift < -20) v = hi;
      }
      if (v != current) {
        tempo_track.emplace_back(
            k, 0,
            std::initializer_list<uint8_t>{0xFF, 0x51, 0x03, static_cast<uint8_t>(v >> 16),
                                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        current = v;
      }
      if (next - ticks[k].clock != step_clocks || k == 0) {
        step_clocks = next - ticks[k].clock;
        exact_step = clocks * 1e6 / kPitHz;
      }
      exact_us += exact_step;
      file_us += v / 64.0;
    }
  }

  // ---- notes: the pitch heard, bends for what changes while it sounds.
  // A note that sounds on into the next at the same pitch (a glide to its
  // own pitch) is one tone to the ear: one MIDI note.
  std::vector<HeardNote> heard;
  for (HeardNote& h : HeardNotes(melody, t)) {
    if (!heard.empty() && h.start != h.end) {
      HeardNote& prev = heard.back();
      const double prev_hz = prev.bends.empty() ? prev.hz : prev.bends.back().second;
      const double hz =
          !h.bends.empty() && h.bends.front().first == h.start ? h.bends.front().second : h.hz;
      if (prev.start != prev.end && prev.end == h.start && prev.hz == h.hz &&
          std::abs(prev_hz - hz) < 0.002 * hz) {
        prev.end = h.end;
        prev.slot_end = h.slot_end;
        prev.bends.insert(prev.bends.end(), h.bends.begin(), h.bends.end());
        continue;
      }
    }
    heard.push_back(std::move(h));
  }
  double range = 2;
  // The keys of the bends' frequencies: a melody's bends come back to a
  // few of them.
  std::array<double, 256> memo_hz, memo_key{};
  memo_hz.fill(std::numeric_limits<double>::quiet_NaN());
  const auto key_of = [&](double hz) {
    uint64_t bits = 0;
    std::memcpy(&bits, &hz, sizeof bits);
    const std::size_t i = (bits ^ bits >> 29 ^ bits >> 41) & 0xFF;
    if (!(memo_hz[i] == hz)) {
      memo_hz[i] = hz;
      memo_key[i] = HzToKey(hz);
    }
    return memo_key[i];
  };
  const auto semitones = [&](const HeardNote& h, int key) {
    double most = 0;
    for (const auto& [clock, hz] : h.bends) most = std::max(most, std::abs(key_of(hz) - key));
    return most;
  };
  for (const HeardNote& h : heard) {
    if (h.start == h.end || h.bends.empty()) continue;
    const double need = semitones(h, static_cast<int>(std::lround(HzToKey(h.hz))));
    if (need <= 24) range = std::max(range, std::ceil(need));
  }
  const int bend_range = static_cast<int>(range);
  std::size_t events = 8;
  for (const HeardNote& h : heard) events += 3 + h.bends.size();
  notes_track.reserve(events);
  notes_track.push_back(Meta(0, 0, 0x03, "Speaker"));
  notes_track.push_back(Event(0, 0, {0xC0, 80}));  // Lead 1 (square)
  // The bend range, as registered parameter 0.
  for (const auto& [controller, value] :
       {std::pair<uint8_t, int>{101, 0}, {100, 0}, {6, bend_range}, {38, 0}})
    notes_track.push_back(Event(0, 0, {0xB0, controller, static_cast<uint8_t>(value)}));
  bool bent = false;
  const auto bend = [&](uint64_t tick, int order, double semis) {
    const int v =
        std::clamp(8192 + static_cast<int>(std::lround(semis / bend_range * 8192)), 0, 16383);
    notes_track.push_back(
        Event(tick, order, {0xE0, static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7)}));
  };
  for (const HeardNote& h : heard) {
    if (h.start == h.end) continue;
    const int key = std::clamp(static_cast<int>(std::lround(HzToKey(h.hz))), 0, 127);
    const uint64_t on = tick_of(h.start), off = tick_of(h.end);
    const bool bends = !h.bends.empty() && semitones(h, key) <= bend_range;
    if (bent) {
      bend(on, 2, 0);
      bent = false;
    }
    // Added in the order they sort in: the bend at the note's start, the
    // note, the bends while it sounds, its end.
    std::size_t b = 0;
    if (bends && tick_of(h.bends[0].first) == on) {
      bend(on, 2, key_of(h.bends[0].second) - key);
      b = 1;
    }
    notes_track.push_back(Event(on, 3, {0x90, static_cast<uint8_t>(key), 100}));
    if (bends) {
      for (; b < h.bends.size(); ++b) {
        const auto& [clock, hz] = h.bends[b];
        const uint64_t at = tick_of(clock);
        // Back to the note's own pitch is a bend of its difference too.
        bend(at, at == on ? 2 : 4, key_of(hz) - key);
      }
      bent = true;
    }
    notes_track.push_back(Event(off, 1, {0x80, static_cast<uint8_t>(key), 0}));
  }
  InOrder(tempo_track);
  InOrder(notes_track);

  // The melody itself, for a reader of our own to take back what sound
  // alone cannot tell (glissando, timbres); other readers skip it.
  std::vector<uint8_t> own = {0xFF, 0x7F};
  const std::vector<uint8_t> image = ImageBytes(melody);
  VarLen(own, kOwnMelodyTag.size() + 8 + image.size());
  own.insert(own.end(), kOwnMelodyTag.begin(), kOwnMelodyTag.end());
  const std::size_t hash_at = own.size();
  own.resize(own.size() + 8);
  own.insert(own.end(), image.begin(), image.end());

  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 64};
  if (type == 0) {
    out[9] = 0;
    out[11] = 1;
    // At one tick and order the tempo comes first.
    std::vector<Event> all(tempo_track.size() + notes_track.size());
    std::merge(tempo_track.begin(), tempo_track.end(), notes_track.begin(), notes_track.end(),
               all.begin());
    Track(all, end_tick, out, own);
  } else {
    out[9] = 1;
    out[11] = 2;
    Track(tempo_track, end_tick, out, own);
    Track(notes_track, end_tick, out);
  }
  // The first track's first event, after its delta time of 0.
  const std::size_t at = 14 + 8 + 1 + hash_at;
  const uint64_t hash = HashBut(out, at);
  for (int i = 0; i < 8; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(hash >> (8 * i));
  return out;
}

uint64_t HashBut(std::span<const uint8_t> bytes, std::size_t skip) {
  uint64_t h = 0xCBF29CE484222325;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i - skip < 8) continue;
    h = (h ^ bytes[i]) * 0x100000001B3;
  }
  return h;
}

}  // namespace convert::internal
