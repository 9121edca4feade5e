/*
 * Acts on a block of consecutive notes: marks its bounds, hides or shows it, and restyles, copies
 * or deletes what it covers. The bounds are 1-based and inclusive, with 0 for a bound not set, and
 * live in the editor state beside the cursor. The three commands that change notes first pass
 * through ShownPart, so a hidden or empty block leaves the melody alone. Each note is two bytes in
 * the image, hence the doubled lengths in the moves.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "commands.h"
#include "program.h"
#include "score.h"

namespace commands {

namespace {

constexpr int kVisible = 54;

// Edits of single notes can leave a shown block with a bound at 0, bounds
// crossed, or an end past the melody. The commands take what lies inside
// 1..NoteCount, or nothing.
bool ShownPart(const Program& p, int& b, int& e) {
  const model::EditorState& s = p.editor;
  if (!s.BlockShown) return false;
  b = std::max<int>(s.BlockBegin, 1);
  e = std::min<int>(s.BlockEnd, s.NoteCount);
  return b <= e;
}

void Redraw(Program& p) {
  score::ShowFromBlock(p);
}

}  // namespace

// An old block is hidden and redrawn while its bounds still stand; only then does the bound move.
// With 5..9 marked and the cursor on 7, the block becomes 7..9; with the cursor on 12 it stays
// hidden until an end at 12 or later is set.
void BlockBegin(Program& p) {
  model::EditorState& e = p.editor;
  if (e.BlockEnd > 0) {
    if (e.BlockShown) {
      e.BlockShown = false;
      Redraw(p);
    }
    if (e.Cursor <= e.BlockEnd) {
      e.BlockShown = true;
      e.BlockBegin = e.Cursor;
      Redraw(p);
    }
  }
  e.BlockBegin = e.Cursor;
}

void BlockEnd(Program& p) {
  model::EditorState& e = p.editor;
  if (e.BlockBegin > 0) {
    if (e.BlockShown) {
      e.BlockShown = false;
      Redraw(p);
    }
    if (e.BlockBegin <= e.Cursor) {
      e.BlockShown = true;
      e.BlockEnd = e.Cursor;
      Redraw(p);
    }
  }
  e.BlockEnd = e.Cursor;
}

void BlockHideShow(Program& p) {
  model::EditorState& e = p.editor;
  e.BlockShown = !e.BlockShown;
  if (e.BlockBegin == 0 || e.BlockEnd == 0 || e.BlockBegin > e.BlockEnd) {
    e.BlockShown = false;
    return;
  }
  Redraw(p);
}

void BlockTraitTimbre(Program& p) {
  model::EditorState& e = p.editor;
  int b = 0, last = 0;
  if (!ShownPart(p, b, last)) return;
  const int16_t cursor = e.Cursor;
  // The held Alt key does not make it legato here.
  e.EffectiveTrait = e.CurrentTrait;
  // SetTraitTimbre works on the cursor note, so the cursor itself walks the block. Afterwards it
  // is put back and its note reloaded, since the walk overwrote the unpacked note fields.
  for (int n = b; n <= last; ++n) {
    e.Cursor = static_cast<int16_t>(n);
    SetTraitTimbre(p);
  }
  e.Cursor = cursor;
  model::LoadCursorNote(e, *p.image);
}

void BlockCopy(Program& p) {
  model::EditorState& e = p.editor;
  int b = 0, last = 0;
  if (!ShownPart(p, b, last)) return;
  const int len = last - b + 1;
  // Taken before the move below, which can overwrite the block when it lies after the cursor.
  const std::vector<uint8_t> copy(p.image->NoteBytes(b), p.image->NoteBytes(last) + 2);
  const int cursor = e.Cursor;
  const int count = std::min(e.NoteCount + len, model::kMaxNotes);
  // The notes after the cursor move up; what would pass 8192 is dropped.
  const int keep = std::min(count - len - cursor, e.NoteCount - cursor);
  if (keep > 0)
    std::memmove(p.image->NoteBytes(cursor + 1 + len), p.image->NoteBytes(cursor + 1),
                 2 * static_cast<std::size_t>(keep));
  e.NoteCount = static_cast<int16_t>(count);
  e.BlockShown = false;
  Redraw(p);
  // With the cursor on 8150 and a block of 100, keep is negative and only 42 notes fit.
  const int fits = std::min(len, model::kMaxNotes - cursor);
  if (fits > 0)
    std::memcpy(p.image->NoteBytes(cursor + 1), copy.data(), 2 * static_cast<std::size_t>(fits));
  e.BlockShown = true;
  e.BlockBegin = static_cast<int16_t>(cursor + 1);
  e.BlockEnd = static_cast<int16_t>(cursor + len);
  e.Cursor = static_cast<int16_t>(std::max(cursor, 1));
  e.Modified = true;
  const int upto = std::min<int>(e.NoteCount, e.TopNote + kVisible - 1);
  for (int n = cursor + 1; n <= upto; ++n) score::ShowNote(p, n);
}

void BlockDelete(Program& p) {
  model::EditorState& e = p.editor;
  int b = 0, last = 0;
  if (!ShownPart(p, b, last)) return;
  const int len = last - b + 1;
  if (last < e.NoteCount)
    std::memmove(p.image->NoteBytes(b), p.image->NoteBytes(last + 1),
                 2 * static_cast<std::size_t>(e.NoteCount - last));
  e.NoteCount = static_cast<int16_t>(std::max(0, e.NoteCount - len));
  const int old = e.Cursor;
  int cursor = e.Cursor;
  // Deleting 5..9 takes a cursor on 7 to 5 and one on 12 to 7. If the block ended the melody, the
  // clamp puts the cursor on the new last note, or on 0 when nothing remains.
  if (b <= cursor && cursor <= last)
    cursor = b;
  else if (cursor > last)
    cursor -= len;
  cursor = std::min<int>(e.NoteCount, cursor);
  e.Cursor = static_cast<int16_t>(cursor);
  e.Modified = true;
  e.BlockShown = false;
  e.BlockBegin = e.BlockEnd = 0;
  if (e.Cursor != old) {
    score::ShowNote(p, old);
    score::ShowNote(p, e.Cursor);
  }
  // A block before the window moves every note in it, not only those after it.
  if (b <= e.TopNote + kVisible - 1)
    for (int n = std::max<int>(e.TopNote, b); n <= e.TopNote + kVisible - 1; ++n)
      score::ShowNote(p, n);
}

}  // namespace commands
