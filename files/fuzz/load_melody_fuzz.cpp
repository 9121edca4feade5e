// F3 on a file of arbitrary bytes: the melody either becomes exactly the
// file's notes or is emptied.
#include <algorithm>
#include <cstring>

#include "harness.h"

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
  const int expected = Expected(data, size);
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
