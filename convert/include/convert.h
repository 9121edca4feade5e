// Melodies to and from other formats, judged by sound: every export is made
// from what the speaker plays when the music driver runs the melody, every
// import picks the pitch codes, lengths, traits and tempo that sound nearest.
// No editor and no screen: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model.h"

namespace convert {

enum class Format { kUnknown, kMus, kMidi, kRtttl, kPlay, kWav, kCHeader, kCom };

// A melody as a melody file holds it: the notes and the initial tempo.
struct Melody {
  std::vector<model::NoteCell> notes;
  uint8_t tempo = 92;
};

// Where the input went wrong: a byte offset, or a line and column (from 1).
struct Error {
  int64_t offset = -1;
  int line = 0;
  int column = 0;
  std::string message;
  std::string Text() const;  // "byte 14: ..." or "3:7: ..."
};

// What an import did to make the source fit a melody.
struct Report {
  int notes_read = 0;           // notes of the source, every track and channel
  int notes_kept = 0;           // source notes that made it into the melody
  int chords_reduced = 0;       // notes dropped or cut because a higher one sounded
  int notes_moved = 0;          // notes moved by octaves into the pitch range
  int notes_written = 0;        // melody notes made (rests and split pieces count)
  bool truncated = false;       // the melody limit cut the source short
  double largest_error_ms = 0;  // worst note start, melody against source
  std::string Text() const;
};

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error e) : v_(std::move(e)) {}      // NOLINT
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Imported {
  Melody melody;
  Report report;
};

struct ImportOptions {
  int track = 0;      // MIDI track from 1; 0 takes the one with most notes
  int channel = 0;    // MIDI channel 1..16; 0 takes the one with most notes
  int transpose = 0;  // semitones added to the source before mapping
};

struct ExportOptions {
  int midi_type = 1;              // 0 or 1
  std::string name = "sonatrix";  // ringtone name, header array prefix
};

// By content first (a melody signature, MThd, RIFF, a ringtone's sections,
// PLAY statements), then by the name's extension.
Format DetectFormat(std::span<const uint8_t> bytes, std::string_view name);
// By the name's extension alone (.mus .mid .midi .rtttl .rtx .txt .bas .wav .h .com).
Format FormatFromName(std::string_view name);

// Reads .mus, .com (the melody behind the player), MIDI, RTTTL and PLAY.
Result<Imported> Import(std::span<const uint8_t> bytes, Format format,
                        const ImportOptions& options = {});
// Writes every format; fails only for a melody that cannot be played
// (no notes, more than 8192, a tempo below 20).
Result<std::vector<uint8_t>> Export(const Melody& melody, Format format,
                                    const ExportOptions& options = {});

// ---------------------------------------------------------------- the sound

// One player tick of the driver as the speaker heard it: from `clock` (PIT
// clocks since the first note began) until the next tick's clock, melody
// note `note` (from 1) has the speaker sound channel 2's count `divisor`,
// or nothing when it is 0.
struct Tick {
  uint64_t clock = 0;
  uint16_t note = 0;
  uint16_t divisor = 0;
  double Hz() const { return divisor ? 1193181.0 / divisor : 0.0; }
  bool operator==(const Tick&) const = default;
};

struct Timeline {
  std::vector<Tick> ticks;
  uint64_t end = 0;  // clock at which the last note's last tick ended
};

// Runs the music driver over the whole melody and records the speaker.
Timeline SoundTimeline(const Melody& melody);
// The same, with the machine's timer interrupt firing at every fast tick;
// far slower, for checking.
Timeline SoundTimelineOnMachine(const Melody& melody);

inline double ClockToSeconds(uint64_t clock) {
  return static_cast<double>(clock) / 1193181.0;
}

}  // namespace convert
