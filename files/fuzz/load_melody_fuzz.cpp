// F3 on a file of arbitrary bytes: the melody either becomes exactly the
// file's notes, or what the converter reads from a file of another format,
// or is emptied.
#include <algorithm>
#include <cstring>
#include <span>

#include "convert.h"
#include "harness.h"
#include "player_stub.h"

namespace {

// The notes a melody file of these bytes must give, 0 when it must be
// refused: the size says how many (its low 16 bits signed, at most 8192)
// and the count field must say the same.
int Expected(const uint8_t* data, std::size_t size) {
  if (size < model::kHeaderSize || !model::SignatureMatches(data)) return 0;
  const auto whole = static_cast<uint16_t>((size - model::kHeaderSize) / 2);
  const int m = std::min<int>(static_cast<int16_t>(whole), model::kMaxNotes);
  const int count = data[model::kCountOffset] | data[model::kCountOffset + 1] << 8;
  return m >= 1 && count == m ? m : 0;
}

// A program Ctrl+F4 made reads as the melody file behind its player.
std::size_t PlayerBytes(const uint8_t* data, std::size_t size) {
  const std::size_t n = musicdrv::kPlayerStubSize;
  return size >= n + model::kHeaderSize && std::memcmp(data, musicdrv::kPlayerStub.data(), n) == 0
             ? n
             : 0;
}

// The notes the converter makes of a file that is no melody file, 0 when it
// reads none.
int Converted(const uint8_t* data, std::size_t size) {
  if (size >= model::kHeaderSize && model::SignatureMatches(data)) return 0;
  const std::span<const uint8_t> bytes(data, size);
  const convert::Format format = convert::DetectFormat(bytes, "IN.MUS");
  if (format != convert::Format::kMidi && format != convert::Format::kRtttl &&
      format != convert::Format::kPlay)
    return 0;
  const auto imported = convert::Import(bytes, format);
  if (!imported.ok()) return 0;
  return std::min<int>(static_cast<int>(imported.value().melody.notes.size()), model::kMaxNotes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::Editor ed;
  Program& p = ed.p;
  model::EditorState& e = p.editor;
  // A melody that a refused file must take away; unchanged, so no question
  // about saving it first.
  e.NoteCount = 3;
  e.Cursor = 1;
  e.Modified = false;
  p.files.MelodyFileName = "IN.MUS";
  ed.Put("IN.MUS", data, size);
  ed.Ready();

  files::LoadMelody(p);

  FUZZ_CHECK(p.MainLoopActive);
  FUZZ_CHECK(!e.Modified);
  FUZZ_CHECK(e.NoteCount >= 0 && e.NoteCount <= model::kMaxNotes);
  const std::size_t player = PlayerBytes(data, size);
  data += player;
  size -= player;
  const int expected = Expected(data, size);
  if (expected == 0 && player == 0) {
    if (const int converted = Converted(data, size)) {
      FUZZ_CHECK(p.files.IoCode == 0);
      FUZZ_CHECK(e.NoteCount == converted && e.Cursor == 1);
      return 0;
    }
  }
  if (expected == 0) {
    FUZZ_CHECK(p.files.IoCode == 1);  // "Неверная структура файла", nothing else
    FUZZ_CHECK(e.NoteCount == 0 && e.Cursor == 0);
    return 0;
  }
  FUZZ_CHECK(p.files.IoCode == 0);
  FUZZ_CHECK(e.NoteCount == expected && e.Cursor == 1);
  FUZZ_CHECK(std::memcmp(p.image->NoteBytes(1), data + model::kHeaderSize,
                         2 * static_cast<std::size_t>(expected)) == 0);
  FUZZ_CHECK(e.InitialTempo == model::StepTempo(data[model::kTempoOffset], 0));
  return 0;
}
