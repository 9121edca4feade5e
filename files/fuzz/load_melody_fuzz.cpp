// F3 and Alt+F3 on a file of arbitrary bytes. F3: the melody either becomes
// exactly the file's notes, or what the converter reads from a file of
// another format, or is emptied. Alt+F3: the same notes go in after the
// cursor as the block, as many as the melody's 8192 leave room for, or the
// melody stays as it was.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "convert.h"
#include "harness.h"
#include "player_stub.h"

namespace {

bool Signed(const uint8_t* data, std::size_t size) {
  return size >= model::kHeaderSize && model::SignatureMatches(data);
}

int CountField(const uint8_t* data) {
  return data[model::kCountOffset] | data[model::kCountOffset + 1] << 8;
}

// The notes a melody file of these bytes must give, 0 when it must be
// refused: the size says how many (its low 16 bits signed, at most 8192)
// and the count field must say the same.
int Expected(const uint8_t* data, std::size_t size) {
  if (!Signed(data, size)) return 0;
  const auto whole = static_cast<uint16_t>((size - model::kHeaderSize) / 2);
  const int m = std::min<int>(static_cast<int16_t>(whole), model::kMaxNotes);
  return m >= 1 && CountField(data) == m ? m : 0;
}

// The same for a block file: the size's count is taken whole.
int64_t ExpectedBlock(const uint8_t* data, std::size_t size) {
  if (!Signed(data, size)) return 0;
  const auto n = static_cast<int64_t>((size - model::kHeaderSize) / 2);
  return n >= 1 && CountField(data) == n ? n : 0;
}

// A file that begins as the player is a program, read only when it is one
// Ctrl+F4 made, as the melody file behind its player.
bool StartsAsPlayer(const uint8_t* data, std::size_t size) {
  return size >= model::kHeaderSize &&
         std::memcmp(data, musicdrv::kPlayerStub.data(), model::kHeaderSize) == 0;
}

std::size_t PlayerBytes(const uint8_t* data, std::size_t size) {
  const std::size_t n = musicdrv::kPlayerStubSize;
  return size >= n + model::kHeaderSize && std::memcmp(data, musicdrv::kPlayerStub.data(), n) == 0
             ? n
             : 0;
}

// The notes the converter makes of a file that is no melody file, at most
// 8192; none when it reads none.
std::vector<model::NoteCell> Converted(const uint8_t* data, std::size_t size) {
  if (Signed(data, size)) return {};
  const std::span<const uint8_t> bytes(data, size);
  const convert::Format format = convert::DetectFormat(bytes, "IN.MUS");
  if (format != convert::Format::kMidi && format != convert::Format::kRtttl &&
      format != convert::Format::kPlay)
    return {};
  auto imported = convert::Import(bytes, format);
  if (!imported.ok()) return {};
  std::vector<model::NoteCell> notes = std::move(imported.value().melody.notes);
  if (notes.size() > model::kMaxNotes) notes.resize(model::kMaxNotes);
  return notes;
}

bool NotesAre(const Program& p, int at, const std::vector<model::NoteCell>& notes) {
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const int n = at + static_cast<int>(i);
    if (p.image->Attribute(n) != notes[i].attribute || p.image->Pitch(n) != notes[i].pitch)
      return false;
  }
  return true;
}

// The first `count` notes of a melody or block file.
std::vector<model::NoteCell> FileNotes(const uint8_t* data, std::size_t count) {
  std::vector<model::NoteCell> notes(count);
  for (std::size_t i = 0; i < count; ++i)
    notes[i] = {data[model::kHeaderSize + 2 * i], data[model::kHeaderSize + 2 * i + 1]};
  return notes;
}

void CheckLoad(fuzz::Editor& ed, const uint8_t* data, std::size_t size) {
  Program& p = ed.p;
  model::EditorState& e = p.editor;
  // A melody that a refused file must take away; unchanged, so no question
  // about saving it first.
  e.NoteCount = 3;
  e.Cursor = 1;
  e.Modified = false;
  p.files.MelodyFileName = "IN.MUS";
  ed.Ready();

  files::LoadMelody(p);

  FUZZ_CHECK(p.MainLoopActive);
  FUZZ_CHECK(!e.Modified);
  FUZZ_CHECK(e.NoteCount >= 0 && e.NoteCount <= model::kMaxNotes);
  const bool program = StartsAsPlayer(data, size);
  const std::size_t player = PlayerBytes(data, size);
  data += player;
  size -= player;
  const int expected = Expected(data, size);
  if (expected == 0 && !program) {
    const std::vector<model::NoteCell> converted = Converted(data, size);
    if (!converted.empty()) {
      FUZZ_CHECK(p.files.IoCode == 0);
      FUZZ_CHECK(e.NoteCount == static_cast<int>(converted.size()) && e.Cursor == 1);
      FUZZ_CHECK(NotesAre(p, 1, converted));
      return;
    }
  }
  if (expected == 0) {
    FUZZ_CHECK(p.files.IoCode == 1);  // "Неверная структура файла", nothing else
    FUZZ_CHECK(e.NoteCount == 0 && e.Cursor == 0);
    return;
  }
  FUZZ_CHECK(p.files.IoCode == 0);
  FUZZ_CHECK(e.NoteCount == expected && e.Cursor == 1);
  FUZZ_CHECK(std::memcmp(p.image->NoteBytes(1), data + model::kHeaderSize,
                         2 * static_cast<std::size_t>(expected)) == 0);
  FUZZ_CHECK(e.InitialTempo == model::StepTempo(data[model::kTempoOffset], 0));
}

void CheckReadBlock(fuzz::Editor& ed, const uint8_t* data, std::size_t size) {
  Program& p = ed.p;
  model::EditorState& e = p.editor;
  // Three notes, the cursor on the second, no block.
  const std::vector<model::NoteCell> melody = {{4, 1}, {4, 2}, {4, 3}};
  for (int i = 0; i < 3; ++i) {
    p.image->Attribute(i + 1) = melody[static_cast<std::size_t>(i)].attribute;
    p.image->Pitch(i + 1) = melody[static_cast<std::size_t>(i)].pitch;
  }
  e.NoteCount = 3;
  e.Cursor = 2;
  e.BlockShown = false;
  e.Modified = false;
  e.InitialTempo = 92;
  p.files.BlockFileName = "IN.MUS";
  ed.Ready();

  files::ReadBlock(p);

  FUZZ_CHECK(p.MainLoopActive);
  FUZZ_CHECK(e.InitialTempo == 92);  // whatever the file says
  FUZZ_CHECK(e.Cursor == 2);
  const bool program = StartsAsPlayer(data, size);
  const std::size_t player = PlayerBytes(data, size);
  data += player;
  size -= player;
  std::vector<model::NoteCell> in;
  if (const int64_t n = ExpectedBlock(data, size); n > 0) {
    // Past 8192 the block's notes are not read.
    in = FileNotes(data, static_cast<std::size_t>(std::min<int64_t>(n, model::kMaxNotes)));
  } else if (!program) {
    in = Converted(data, size);
  }
  if (in.empty()) {
    FUZZ_CHECK(p.files.IoCode == 1);
    FUZZ_CHECK(e.NoteCount == 3 && NotesAre(p, 1, melody) && !e.Modified && !e.BlockShown);
    return;
  }
  FUZZ_CHECK(p.files.IoCode == 0 && e.Modified);
  // Note 1 and 2, the file's, then note 3, as far as 8192 reach.
  std::vector<model::NoteCell> expected = {melody[0], melody[1]};
  expected.insert(expected.end(), in.begin(), in.end());
  expected.push_back(melody[2]);
  expected.resize(std::min<std::size_t>(expected.size(), model::kMaxNotes));
  FUZZ_CHECK(e.NoteCount == static_cast<int>(expected.size()) && NotesAre(p, 1, expected));
  FUZZ_CHECK(e.BlockShown && e.BlockBegin == 3);
  FUZZ_CHECK(e.BlockEnd == std::min<int>(2 + static_cast<int>(in.size()), model::kMaxNotes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::Editor ed;
  ed.Put("IN.MUS", data, size);
  CheckLoad(ed, data, size);
  CheckReadBlock(ed, data, size);
  return 0;
}
