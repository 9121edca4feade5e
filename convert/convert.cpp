// The formats' front door: detection, melody files, and the dispatch.
#include "convert.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>

#include "internal.h"
#include "player_stub.h"
#include "wav_writer.h"

namespace convert {

namespace internal {

// Tells which format a block of bytes is in, reads it into a melody and writes a melody out again.
// Import hands melody files and programs straight to ReadMelodyImage; MIDI, RTTTL and PLAY input
// is parsed to a source first, which OwnMelody may answer with the melody embedded in the file,
// and which Quantize otherwise fits. Export asks Unplayable first, then gives a writer the melody
// and its SoundTimeline, or builds the bytes from ImageBytes. ImageBytes relies on such a check
// having been made, as it narrows the note count to 16 bits.
std::vector<uint8_t> ImageBytes(const Melody& melody) {
  const auto count = static_cast<uint16_t>(melody.notes.size());
  std::vector<uint8_t> bytes(model::kHeaderSize + 2 * std::size_t{count}, 0);
  model::WriteSignature(bytes.data());
  // The count is stored low byte first, as ReadMelodyImage puts it together again: 300 notes give
  // 0x2C, then 0x01.
  bytes[model::kCountOffset] = static_cast<uint8_t>(count);
  bytes[model::kCountOffset + 1] = static_cast<uint8_t>(count >> 8);
  bytes[model::kTempoOffset] = melody.tempo;
  // A note cell is its two bytes as the file holds them.
  static_assert(sizeof(model::NoteCell) == 2 && offsetof(model::NoteCell, attribute) == 0);
  // The data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
  if (count > 0) std::memcpy(bytes.data() + model::kHeaderSize, melody.notes.data(), 2 * count);
  return bytes;
}

// The first rule broken gives the reason. The limits are those ReadMelodyImage puts on a stored
// count and tempo, so a melody let through here is not refused there: tempo 20 passes, 19 does
// not.
std::string Unplayable(const Melody& melody) {
  if (melody.notes.empty()) return "the melody has no notes";
  if (melody.notes.size() > static_cast<std::size_t>(model::kMaxNotes))
    return "the melody has " + std::to_string(melody.notes.size()) + " notes, more than 8192";
  if (melody.tempo < 20) return "the tempo " + std::to_string(melody.tempo) + " is below 20";
  return "";
}

// Groups the ticks into runs of one note number and works out for each run its slot, the part that
// sounds and the pitch changes inside it. The note number, from 1, indexes melody.notes, so the
// timeline must come from this same melody.
std::vector<HeardNote> HeardNotes(const Melody& melody, const Timeline& t) {
  std::vector<HeardNote> out;
  const std::vector<Tick>& ticks = t.ticks;
  for (std::size_t i = 0; i < ticks.size();) {
    std::size_t j = i;
    while (j < ticks.size() && ticks[j].note == ticks[i].note) ++j;
    HeardNote h;
    h.note = ticks[i].note;
    h.slot_start = ticks[i].clock;
    // The last run has no tick after it, so t.end closes its slot.
    h.slot_end = j < ticks.size() ? ticks[j].clock : t.end;
    const auto next_clock = [&](std::size_t k) {
      return k + 1 < ticks.size() ? ticks[k + 1].clock : t.end;
    };
    const model::NoteCell cell = melody.notes[static_cast<std::size_t>(h.note - 1)];
    h.hz = musicdrv::FrequencyTable[cell.PitchCode()];
    // A table frequency of 1 to 72 counts as 73, while 0 is left alone.
    if (h.hz > 0 && h.hz < 73) h.hz = 73;
    double last_hz = h.hz;
    bool any = false;
    // A tick at the divisor of the sounding tick before it changes nothing.
    uint16_t last_divisor = 0;
    // Silent ticks are passed over, so start is the first sounding tick and end the close of the
    // last one. With ticks at 0, 10, 20 and 30, t.end at 40 and only the middle two sounding, the
    // note lasts from 10 to 30 in a slot of 0 to 40. A silence between two sounding ticks stays
    // inside the span.
    for (std::size_t k = i; k < j; ++k) {
      if (ticks[k].divisor == 0) continue;
      if (!any) h.start = ticks[k].clock;
      any = true;
      h.end = next_clock(k);
      if (ticks[k].divisor == last_divisor) continue;
      last_divisor = ticks[k].divisor;
      const double hz = ticks[k].Hz();
      // Within what the divisor's rounding gives, the same pitch.
      if (std::abs(hz - last_hz) > last_hz * 0.002) {
        h.bends.push_back({ticks[k].clock, hz});
        // Pitches are compared with the last one recorded, not with the tick before, so a slow
        // glide still gives a bend once its small steps add up: from 440 Hz, to more than 0.88 Hz.
        last_hz = hz;
      }
    }
    // A note without a sounding tick gets an empty span, which WriteMidi recognises by start equal
    // to end and skips.
    if (!any) h.start = h.end = h.slot_start;
    out.push_back(std::move(h));
    i = j;
  }
  return out;
}

}  // namespace internal

namespace {

using internal::ByteError;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The length is tested first, so input with fewer than 30 bytes from `at` on gives false without
// being compared.
bool HasSignatureAt(std::span<const uint8_t> bytes, std::size_t at) {
  return bytes.size() >= at + 30 && model::SignatureMatches(bytes.data() + at);
}

// Checks an image that runs from `at` to the end of the input, then copies it. Error offsets count
// from the start of the whole input, hence the added `at`. The length test must stay first: the
// lines after it read header fields and subtract kHeaderSize from an unsigned size.
Result<Imported> ReadMelodyImage(std::span<const uint8_t> bytes, std::size_t at) {
  if (bytes.size() < at + model::kHeaderSize)
    return ByteError(static_cast<int64_t>(bytes.size()),
                     "the file ends inside the 35-byte melody header");
  if (!HasSignatureAt(bytes, at))
    return ByteError(static_cast<int64_t>(at), "the melody signature is missing");
  const std::span<const uint8_t> image = bytes.subspan(at);
  const int count = image[model::kCountOffset] | image[model::kCountOffset + 1] << 8;
  // The division drops an odd last byte: 56 bytes hold (56 - 35) / 2 = 10 notes, and a count of 10
  // is accepted.
  const int64_t held = static_cast<int64_t>(image.size() - model::kHeaderSize) / 2;
  if (count == 0)
    return ByteError(static_cast<int64_t>(at + model::kCountOffset), "the note count is 0");
  if (count > model::kMaxNotes)
    return ByteError(static_cast<int64_t>(at + model::kCountOffset),
                     "the note count " + std::to_string(count) + " is above 8192");
  if (held != count)
    return ByteError(static_cast<int64_t>(at + model::kCountOffset),
                     "the note count " + std::to_string(count) + " does not match the " +
                         std::to_string(held) + " notes the file holds");
  const uint8_t tempo = image[model::kTempoOffset];
  if (tempo < 20)
    return ByteError(static_cast<int64_t>(at + model::kTempoOffset),
                     "the tempo " + std::to_string(tempo) + " is below 20");
  Imported r;
  r.melody.tempo = tempo;
  r.melody.notes.resize(static_cast<std::size_t>(count));
  std::memcpy(r.melody.notes.data(), image.data() + model::kHeaderSize,
              2 * static_cast<std::size_t>(count));
  r.report.notes_read = r.report.notes_kept = r.report.notes_written = count;
  return r;
}

// The melody a MIDI file of ours was made from, when the file is still
// exactly what it was made as and nothing is asked to change: it sounds as
// the file does, and keeps what the sound cannot say.
std::optional<Imported> OwnMelody(std::span<const uint8_t> bytes, const internal::Source& source,
                                  const ImportOptions& options) {
  // The block is an 8-byte hash followed by a melody image. The input needs 10 bytes because
  // bytes[9] is read further down.
  const std::span<const uint8_t> own_bytes = source.own_melody;
  if (own_bytes.size() < 8 || options.track || options.channel || options.transpose ||
      bytes.size() < 10)
    return std::nullopt;
  // A file changed since is found at the cost of a hash, before the
  // melody is played again to compare.
  const auto hash_at = static_cast<std::size_t>(own_bytes.data() - bytes.data());
  // WriteMidi stores the hash low byte first, so it is read from the last byte down.
  uint64_t hash = 0;
  for (int i = 7; i >= 0; --i) hash = hash << 8 | own_bytes[static_cast<std::size_t>(i)];
  // A hash cannot cover its own bytes, so HashBut leaves out the eight at hash_at. Finding that
  // place by subtracting pointers requires own_melody to be a view into `bytes`, not a copy.
  if (internal::HashBut(bytes, hash_at) != hash) return std::nullopt;
  Result<Imported> own = ReadMelodyImage(own_bytes.subspan(8), 0);
  // A matching hash does not show that the image is playable, and WriteMidi must only be given a
  // playable melody.
  if (!own.ok() || !internal::Unplayable(own.value().melody).empty()) return std::nullopt;
  const Melody& m = own.value().melody;
  // Byte 9 is the low byte of the MIDI header's format, so the melody is written again as the same
  // type. A file in a RIFF wrapper cannot match, as WriteMidi writes none.
  if (internal::WriteMidi(m, SoundTimeline(m), bytes[9]) !=
      std::vector<uint8_t>(bytes.begin(), bytes.end()))
    return std::nullopt;
  Imported r{m, source.report};
  r.report.notes_kept = r.report.notes_read;
  // This counts melody notes, rests included, so it can exceed the number of MIDI notes read.
  r.report.notes_written = static_cast<int>(m.notes.size());
  return r;
}

}  // namespace

std::string Error::Text() const {
  if (line > 0) return std::to_string(line) + ":" + std::to_string(column) + ": " + message;
  if (offset >= 0) return "byte " + std::to_string(offset) + ": " + message;
  return message;
}

std::string Report::Text() const {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", largest_error_ms);
  std::string s = std::to_string(notes_read) + " notes read, " + std::to_string(notes_kept) +
                  " kept, " + std::to_string(chords_reduced) + " chords reduced, " +
                  std::to_string(notes_moved) + " moved by octaves, " +
                  std::to_string(notes_written) + " melody notes, largest timing error " + ms +
                  " ms";
  if (truncated) s += "; cut at 8192 notes";
  return s;
}

Format FormatFromName(std::string_view name) {
  const std::string n = Lower(name);
  // The last dot decides: "tune.mus.bak" is looked up as "bak" and is unknown.
  const std::size_t dot = n.rfind('.');
  if (dot == std::string::npos) return Format::kUnknown;
  const std::string ext = n.substr(dot + 1);
  if (ext == "mus") return Format::kMus;
  if (ext == "mid" || ext == "midi" || ext == "smf") return Format::kMidi;
  if (ext == "rtttl" || ext == "rtx" || ext == "txt") return Format::kRtttl;
  if (ext == "bas") return Format::kPlay;
  if (ext == "wav") return Format::kWav;
  if (ext == "h") return Format::kCHeader;
  if (ext == "com") return Format::kCom;
  return Format::kUnknown;
}

// Goes from exact marks to loose ones and takes the first match, so the order matters: with plain
// RIFF tested before RMID, a wrapped MIDI file would pass for a recording.
Format DetectFormat(std::span<const uint8_t> bytes, std::string_view name) {
  if (HasSignatureAt(bytes, 0)) return Format::kMus;
  if (HasSignatureAt(bytes, musicdrv::kPlayerStubSize)) return Format::kCom;
  const auto starts = [&](const char* tag) {
    const std::size_t n = std::strlen(tag);
    return bytes.size() >= n && std::memcmp(bytes.data(), tag, n) == 0;
  };
  if (starts("MThd") ||
      (starts("RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "RMID", 4) == 0))
    return Format::kMidi;
  if (starts("RIFF")) return Format::kWav;
  // Text: a PLAY statement anywhere, or a ringtone's name:defaults:notes.
  const std::string text(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4096));
  const std::string low = Lower(text);
  // This comes before the colon test because BASIC separates statements with colons: PLAY "CDE":
  // PLAY "EFG": END has two and could pass for a ringtone.
  if (low.find("play") != std::string::npos && low.find('"') != std::string::npos)
    return Format::kPlay;
  const std::size_t c1 = text.find(':');
  if (c1 != std::string::npos && text.find(':', c1 + 1) != std::string::npos) {
    // Two colons are weak evidence, so the extension of another known format overrules them:
    // "song.bas" gives kPlay, "song" gives kRtttl.
    const Format by_name = FormatFromName(name);
    if (by_name == Format::kUnknown || by_name == Format::kRtttl) return Format::kRtttl;
  }
  return FormatFromName(name);
}

Result<Imported> Import(std::span<const uint8_t> bytes, Format format,
                        const ImportOptions& options) {
  // Result has no default constructor, so the variable starts as an error that a parser's result
  // replaces.
  Result<internal::Source> source = ByteError(0, "this format cannot be read");
  switch (format) {
    case Format::kMus: return ReadMelodyImage(bytes, 0);
    case Format::kCom:
      if (bytes.size() < musicdrv::kPlayerStubSize + model::kHeaderSize)
        return ByteError(static_cast<int64_t>(bytes.size()),
                         "the program ends before the melody behind its player");
      return ReadMelodyImage(bytes, musicdrv::kPlayerStubSize);
    case Format::kMidi: source = internal::ReadMidi(bytes, options); break;
    case Format::kRtttl: source = internal::ReadRtttl(bytes); break;
    case Format::kPlay: source = internal::ReadPlay(bytes); break;
    case Format::kWav: return ByteError(0, "a sound recording cannot be read as a melody");
    case Format::kCHeader: return ByteError(0, "a C header cannot be read as a melody");
    case Format::kUnknown: return ByteError(0, "the file's format is not known");
  }
  if (!source.ok()) return source.error();
  if (source.value().notes.empty()) return ByteError(0, "the file holds no notes");
  // This must run before Quantize, which is handed the source by move.
  if (std::optional<Imported> own = OwnMelody(bytes, source.value(), options)) return *own;
  return internal::Quantize(std::move(source.value()), options);
}

Result<std::vector<uint8_t>> Export(const Melody& melody, Format format,
                                    const ExportOptions& options) {
  if (const std::string why = internal::Unplayable(melody); !why.empty()) {
    Error e;
    e.message = why;
    return e;
  }
  switch (format) {
    case Format::kMus: return internal::ImageBytes(melody);
    case Format::kCom: {
      // The image goes right behind the player, where DetectFormat and Import look for it at
      // kPlayerStubSize.
      std::vector<uint8_t> out(musicdrv::kPlayerStub.begin(), musicdrv::kPlayerStub.end());
      const std::vector<uint8_t> image = internal::ImageBytes(melody);
      out.insert(out.end(), image.begin(), image.end());
      return out;
    }
    case Format::kWav: {
      // Straight into the file's bytes: an hour of sound is 300 MB.
      std::vector<uint8_t> out(44);
      uint64_t count = 0;
      platform::Machine machine(platform::TimeMode::Stepped);
      const std::vector<uint8_t> image = internal::ImageBytes(melody);
      musicdrv::RenderMelody(machine, image.data(), 1, static_cast<int16_t>(melody.notes.size()),
                             [&](const std::vector<int16_t>& samples) {
                               wav::AppendSamples(out, samples);
                               count += samples.size();
                             });
      // The header needs the sample count, known only after rendering, so it is copied into the 44
      // bytes kept free at the front.
      const std::vector<uint8_t> header = wav::WavHeader(machine.speaker().rate(), count);
      std::copy(header.begin(), header.end(), out.begin());
      return out;
    }
    case Format::kMidi:
      return internal::WriteMidi(melody, SoundTimeline(melody), options.midi_type);
    case Format::kRtttl: return internal::WriteRtttl(melody, SoundTimeline(melody), options.name);
    case Format::kPlay: return internal::WritePlay(melody, SoundTimeline(melody));
    case Format::kCHeader:
      return internal::WriteCHeader(melody, SoundTimeline(melody), options.name);
    case Format::kUnknown: break;
  }
  Error e;
  e.message = "no format to write";
  return e;
}

}  // namespace convert
