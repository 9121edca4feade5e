// One importer's parser alone on arbitrary bytes, without the fit that
// follows it: either a source the quantizer can take, or an error that
// says where.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "internal.h"

namespace {

using convert::internal::Source;
using convert::internal::SourceNote;

enum class Parser { kMidi, kRtttl, kPlay };

constexpr Parser kParser =
#define midi Parser::kMidi
#define rtttl Parser::kRtttl
#define play Parser::kPlay
    FUZZ_FORMAT;
#undef midi
#undef rtttl
#undef play

// The checks are no code under test: left out of the coverage, they neither
// add features nor cost a callback for every comparison.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

// A line and column that the text has: the column at most one past the
// line's last byte, as a cursor stands after it.
NO_COVERAGE bool InText(std::span<const uint8_t> text, int line, int column) {
  if (line < 1 || column < 1) return false;
  std::size_t at = 0;
  for (int l = 1; l < line; ++l) {
    while (at < text.size() && text[at] != '\n') ++at;
    if (at == text.size()) return false;
    ++at;
  }
  std::size_t length = 0;
  while (at + length < text.size() && text[at + length] != '\n') ++length;
  return static_cast<std::size_t>(column) <= length + 1;
}

NO_COVERAGE void CheckError(const convert::Error& e, std::span<const uint8_t> bytes) {
  FUZZ_CHECK(!e.message.empty());
  if (kParser == Parser::kMidi) {
    FUZZ_CHECK(e.offset >= 0 && e.offset <= static_cast<int64_t>(bytes.size()));
  } else {
    FUZZ_CHECK(InText(bytes, e.line, e.column));
  }
}

// `end_known`: the source's end belongs to the voice its notes came from.
NO_COVERAGE void CheckSource(const Source& src, bool end_known) {
  FUZZ_CHECK(std::isfinite(src.quarter_seconds) && src.quarter_seconds >= 0);
  if (kParser != Parser::kMidi) FUZZ_CHECK(src.quarter_seconds > 0);
  FUZZ_CHECK(std::isfinite(src.end) && src.end >= 0);
  int sounding = 0;
  const SourceNote* prev = nullptr;
  for (const SourceNote& n : src.notes) {
    FUZZ_CHECK(std::isfinite(n.start) && std::isfinite(n.end) && 0 <= n.start && n.start <= n.end);
    if (n.hz == 0) {
      FUZZ_CHECK(n.key == -1 && n.end == n.start);  // a rest does not sound
    } else {
      FUZZ_CHECK(std::isfinite(n.hz) && n.hz > 0 && n.key >= 0 && n.key <= 127);
      ++sounding;
    }
    // One voice: a note has ended when the next begins.
    if (prev) FUZZ_CHECK(prev->end <= n.start);
    prev = &n;
  }
  if (prev && end_known) FUZZ_CHECK(src.end >= prev->end);
  FUZZ_CHECK(src.report.notes_read >= sounding);
  FUZZ_CHECK(src.report.chords_reduced >= 0 && src.report.chords_reduced <= src.report.notes_read);
}

NO_COVERAGE convert::Result<Source> Parse(std::span<const uint8_t> bytes, bool& end_known) {
  end_known = true;
  if constexpr (kParser == Parser::kMidi) {
    // The last byte picks the voice; a file ends with its end of track, so
    // bytes appended after it choose without breaking the file.
    convert::ImportOptions options;
    if (!bytes.empty()) {
      const uint8_t b = bytes.back();
      options.track = b >> 5;
      options.channel = (b & 0x1F) % 17;
    }
    // Without a track asked for, a single-track file's end is that of its
    // first track, which the voice's notes may outlast in a broken file.
    end_known = options.track != 0;
    return convert::internal::ReadMidi(bytes, options);
  } else if constexpr (kParser == Parser::kRtttl) {
    return convert::internal::ReadRtttl(bytes);
  } else {
    return convert::internal::ReadPlay(bytes);
  }
}

}  // namespace

extern "C" NO_COVERAGE int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes{data, size};
  bool end_known = true;
  const convert::Result<Source> r = Parse(bytes, end_known);
  if (!r.ok()) {
    CheckError(r.error(), bytes);
    return 0;
  }
  CheckSource(r.value(), end_known);
  return 0;
}
