// What the formats share inside the module.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"

namespace convert::internal {

inline constexpr double kPitHz = 1193181.0;
inline constexpr uint64_t kFastTick = 239;  // PIT clocks per fast tick

// The melody as a melody file lays it out.
std::vector<uint8_t> ImageBytes(const Melody& melody);
// Why the driver would not play it, or "".
std::string Unplayable(const Melody& melody);

// A melody note as heard: from its first sounding tick to the end of its
// last, the base frequency and every tick's frequency on the way.
struct HeardNote {
  int note = 0;                 // melody note from 1
  uint64_t slot_start = 0;      // clock of its first tick
  uint64_t slot_end = 0;        // clock of the next note's first tick
  uint64_t start = 0, end = 0;  // sounding part; start == end: silent
  double hz = 0;                // the pitch it is heard at (the table's)
  // Frequency changes while it sounds: clock and Hz.
  std::vector<std::pair<uint64_t, double>> bends;
};
std::vector<HeardNote> HeardNotes(const Melody& melody, const Timeline& timeline);

// A note of a source format, in seconds, before it becomes melody notes.
struct SourceNote {
  double start = 0, end = 0;  // sounding part
  double hz = 0;              // 0 = an explicit rest
  int key = -1;               // MIDI key, when the source has one
};

// A source as the importers hand it over: notes in time order, one voice,
// and the source's own idea of a quarter note's length, for the tempo.
struct Source {
  std::vector<SourceNote> notes;
  double end = 0;              // where the last note's slot ends, 0 = unknown
  double quarter_seconds = 0;  // 0 = unknown
  Report report;
  // A file this module wrote carries the melody it was made from: the
  // file's hash (its bytes but these 8), then the melody file's bytes.
  std::span<const uint8_t> own_melody;
};

// The tag before that in a MIDI sequencer-specific event: the
// non-commercial maker's number, then the program's name.
inline constexpr std::string_view kOwnMelodyTag{"\x7DSonatrix", 9};
// FNV-1a over `bytes` but the 8 at `skip`.
uint64_t HashBut(std::span<const uint8_t> bytes, std::size_t skip);

// The melody whose sound is nearest to the source; fills the report.
Imported Quantize(Source source, const ImportOptions& options);

// Nearest pitch code (1..63) for a frequency, moving by octaves into range.
int NearestPitch(double hz, bool& moved);
double KeyToHz(double key);
double HzToKey(double hz);

Result<Source> ReadMidi(std::span<const uint8_t> bytes, const ImportOptions& options);
Result<Source> ReadRtttl(std::span<const uint8_t> bytes);
Result<Source> ReadPlay(std::span<const uint8_t> bytes);

std::vector<uint8_t> WriteMidi(const Melody& melody, const Timeline& t, int type);
std::vector<uint8_t> WriteRtttl(const Melody& melody, const Timeline& t, const std::string& name);
std::vector<uint8_t> WritePlay(const Melody& melody, const Timeline& t);
std::vector<uint8_t> WriteCHeader(const Melody& melody, const Timeline& t, const std::string& name);

inline Error ByteError(int64_t offset, std::string message) {
  Error e;
  e.offset = offset;
  e.message = std::move(message);
  return e;
}
inline Error TextError(int line, int column, std::string message) {
  Error e;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return e;
}

}  // namespace convert::internal
