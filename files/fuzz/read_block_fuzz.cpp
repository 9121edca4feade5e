// Alt+F3 on a file of arbitrary bytes into a melody of any length with the
// cursor anywhere. The first five bytes set the scene: the note count, the
// cursor, whether a block is shown and how many KiB of zeros follow the
// file's bytes; the rest is the file.
#include <algorithm>

#include "harness.h"

namespace {

constexpr std::size_t kScene = 5;

// The notes a block file of these bytes must give, 0 when it must be
// refused: as many as the size says, with no limit, and the count field
// must say the same.
int64_t Expected(const uint8_t* data, std::size_t size, int64_t hole) {
  const int64_t total = static_cast<int64_t>(size) + hole;
  if (size < model::kHeaderSize || !model::SignatureMatches(data)) return 0;
  const int64_t n = (total - static_cast<int64_t>(model::kHeaderSize)) / 2;
  const int count = data[model::kCountOffset] | data[model::kCountOffset + 1] << 8;
  return n >= 1 && count == n ? n : 0;
}

// What Editor::Melody put at note i.
bool Original(const model::MelodyImage& image, int at, int i) {
  return image.Attribute(at) == static_cast<uint8_t>(i) &&
         image.Pitch(at) == static_cast<uint8_t>(i >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kScene) return -1;
  static fuzz::Editor ed;
  Program& p = ed.p;
  model::EditorState& e = p.editor;
  const int count = (data[0] | data[1] << 8) % (model::kMaxNotes + 1);
  const int cursor = count == 0 ? 0 : 1 + (data[2] | data[3] << 8) % count;
  const bool shown = data[4] & 1;
  const off_t hole = static_cast<off_t>(data[4] >> 1) * 1024;
  const uint8_t* file = data + kScene;
  const std::size_t file_size = size - kScene;

  ed.Melody(count, cursor);
  if (shown && count > 0) {
    e.BlockShown = true;
    e.BlockBegin = 1;
    e.BlockEnd = static_cast<int16_t>(std::min(count, 3));
  }
  const model::EditorState before = e;
  p.files.BlockFileName = "IN.MUS";
  ed.Put("IN.MUS", file, file_size, hole);
  ed.Ready();

  files::ReadBlock(p);

  const model::MelodyImage& image = *p.image;
  FUZZ_CHECK(p.MainLoopActive);
  FUZZ_CHECK(e.NoteCount >= 0 && e.NoteCount <= model::kMaxNotes);
  const int64_t n = Expected(file, file_size, hole);
  if (n == 0) {
    // Refused: the melody is as it was.
    FUZZ_CHECK(p.files.IoCode == 1);
    FUZZ_CHECK(e.NoteCount == before.NoteCount && e.Cursor == before.Cursor);
    FUZZ_CHECK(e.BlockShown == before.BlockShown && e.BlockBegin == before.BlockBegin &&
               e.BlockEnd == before.BlockEnd && e.Modified == before.Modified);
    for (int i = 1; i <= model::kMaxNotes; ++i) FUZZ_CHECK(Original(image, i, i));
    return 0;
  }
  FUZZ_CHECK(p.files.IoCode == 0);
  const int total = static_cast<int>(std::min<int64_t>(count + n, model::kMaxNotes));
  const int fits = static_cast<int>(std::min<int64_t>(n, model::kMaxNotes - cursor));
  FUZZ_CHECK(e.NoteCount == total);
  FUZZ_CHECK(e.Modified && e.BlockShown);
  FUZZ_CHECK(e.Cursor == std::max(cursor, 1));
  FUZZ_CHECK(e.BlockBegin == cursor + 1);
  FUZZ_CHECK(e.BlockEnd == std::min<int64_t>(cursor + n, model::kMaxNotes));
  // Before the cursor, as they were; then the block's notes (zeros where the
  // file's bytes end); then the notes that stood after the cursor.
  for (int i = 1; i <= cursor; ++i) FUZZ_CHECK(Original(image, i, i));
  for (int i = 1; i <= fits; ++i) {
    const std::size_t at = model::kHeaderSize + 2 * static_cast<std::size_t>(i - 1);
    const uint8_t attribute = at < file_size ? file[at] : 0;
    const uint8_t pitch = at + 1 < file_size ? file[at + 1] : 0;
    FUZZ_CHECK(image.Attribute(cursor + i) == attribute && image.Pitch(cursor + i) == pitch);
  }
  for (int i = cursor + fits + 1; i <= total; ++i) FUZZ_CHECK(Original(image, i, i - fits));
  return 0;
}
