#include "score.h"

#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "program.h"
#include "ui.h"

namespace score {

namespace {

constexpr int kBandTop = 79;  // a score line's band: rows B - 79 .. B
constexpr int kBandRows = 80;

bool Visible(const Program& p, int n) {
  return n >= p.editor.TopNote && n <= LastVisible(p);
}

void CopySlot(Program& p, int from, int to) {
  const SlotPlace s = SlotOrigin(p, from), t = SlotOrigin(p, to);
  graphics::GrCopySlot(p.graphics, s.column, s.base_row - kBandTop, t.column, t.base_row - kBandTop,
                       kBandRows);
}

void MoveBounds(model::EditorState& e, int at, int by) {
  if (at <= e.BlockBegin) e.BlockBegin = static_cast<int16_t>(e.BlockBegin + by);
  if (at <= e.BlockEnd) e.BlockEnd = static_cast<int16_t>(e.BlockEnd + by);
}

}  // namespace

bool InBlock(const Program& p, int n) {
  return p.editor.BlockBegin <= n && n <= p.editor.BlockEnd;
}

SlotPlace SlotOrigin(const Program& p, int n) {
  const int i = n - p.editor.TopNote;
  return {6 + 4 * (i % kSlotsPerLine), 80 * (i / kSlotsPerLine + 1) + 10};
}

int LastVisible(const Program& p) {
  return p.editor.TopNote + kSlots - 1;
}

void ShowNote(Program& p, int n) {
  model::EditorState& e = p.editor;
  if (n == 0) return;
  if (!Visible(p, n)) {
    const int line = (n - 1) / kSlotsPerLine, top = (e.TopNote - 1) / kSlotsPerLine;
    switch (line - top) {
      case -2:
        ScrollUp(p);
        ScrollUp(p);
        break;
      case -1: ScrollUp(p); break;
      case 3: ScrollDown(p); break;
      case 4:
        ScrollDown(p);
        ScrollDown(p);
        break;
      case 0:
      case 1:
      case 2: return;
      default:
        // Too far to scroll: every slot clears its own area, so the
        // screen needs no clearing first.
        e.TopNote = static_cast<int16_t>(kSlotsPerLine * line + 1);
        for (int m = e.TopNote; m <= LastVisible(p); ++m) ShowNote(p, m);
        break;
    }
    // A scroll refused at the melody's end leaves n outside the score
    // lines, and its slot would land on the clefs or the piano.
    if (!Visible(p, n)) return;
  }
  const model::Colours& c = p.colours;
  const model::ColourSet& set = n == e.Cursor                   ? c.CursorColours
                                : e.BlockShown && InBlock(p, n) ? c.BlockColours
                                                                : c.NormalColours;
  graphics::GrDrawSlot(p.graphics, static_cast<int8_t>(n - e.TopNote), set);
  if (n <= e.NoteCount) graphics::GrDrawNote(p.graphics, p.image->Pitch(n), p.image->Attribute(n));
}

void ShowFromBlock(Program& p) {
  if (p.editor.NoteCount == 0) return;
  for (int m = std::max<int>(p.editor.TopNote, p.editor.BlockBegin); m <= LastVisible(p); ++m)
    ShowNote(p, m);
}

void ScrollDown(Program& p) {
  model::EditorState& e = p.editor;
  if (e.NoteCount == 0 || e.TopNote + kSlotsPerLine > e.NoteCount) return;
  graphics::GrMoveRows(p.graphics, 91, 160, 11);
  e.TopNote = static_cast<int16_t>(e.TopNote + kSlotsPerLine);
  for (int m = e.TopNote + 36; m <= e.TopNote + 53; ++m) ShowNote(p, m);
}

void ScrollUp(Program& p) {
  model::EditorState& e = p.editor;
  if (e.NoteCount == 0 || e.TopNote < kSlotsPerLine) return;
  graphics::GrMoveRows(p.graphics, 11, 160, 91);
  e.TopNote = static_cast<int16_t>(e.TopNote - kSlotsPerLine);
  for (int m = e.TopNote; m <= e.TopNote + 17; ++m) ShowNote(p, m);
}

void OpenGap(Program& p, int n) {
  const int last = std::min<int>(LastVisible(p), p.editor.NoteCount);
  // Only slots on screen are copied; a gap opened above the window has
  // nothing there to move.
  const int first = std::max<int>(n + 1, p.editor.TopNote + 1);
  if (n < last)
    for (int m = last; m >= first; --m) CopySlot(p, m - 1, m);
}

void CloseGap(Program& p, int n) {
  model::EditorState& e = p.editor;
  // The cursor's highlight must not be copied along with its slot.
  const int16_t saved = e.Cursor;
  e.Cursor = kNoCursor;
  ShowNote(p, saved);
  const int last = std::min<int>(LastVisible(p), e.NoteCount + 1);
  const int first = std::max<int>(n + 1, e.TopNote + 1);
  if (n < last)
    for (int m = first; m <= last; ++m) CopySlot(p, m, m - 1);
  // The notes moved before the slots did, so the cursor's slot was redrawn
  // with the note behind it; where that picture landed, the note it stands
  // for now is the one before.
  if (saved > n && saved <= last && Visible(p, saved - 1)) ShowNote(p, saved - 1);
  ShowNote(p, last);
  e.Cursor = saved;
}

namespace {

void PutNote(Program& p, model::NoteCell cell, bool insert) {
  model::EditorState& e = p.editor;
  model::MelodyImage& image = *p.image;
  const int old = e.Cursor;
  if (insert) {
    // A full melody has no room for another note: it is dropped.
    if (e.NoteCount >= model::kMaxNotes) return;
    if (e.Cursor < e.NoteCount) {
      std::memmove(image.NoteBytes(e.Cursor + 2), image.NoteBytes(e.Cursor + 1),
                   2 * static_cast<std::size_t>(e.NoteCount - e.Cursor));
      ++e.NoteCount;
      MoveBounds(e, e.Cursor, +1);
      OpenGap(p, e.Cursor + 1);
    } else {
      ++e.NoteCount;
      MoveBounds(e, e.Cursor, +1);
    }
    ++e.Cursor;
  } else if (e.NoteCount == 0) {
    e.NoteCount = 1;
    ++e.Cursor;
  }
  if (e.Cursor >= 1 && e.Cursor <= model::kMaxNotes) {
    image.Attribute(e.Cursor) = cell.attribute;
    image.Pitch(e.Cursor) = cell.pitch;
  }
  if (old != 0) ShowNote(p, old);
  if (e.Cursor != old) ShowNote(p, e.Cursor);
}

}  // namespace

void StoreNote(Program& p, model::NoteCell cell) {
  PutNote(p, cell, p.editor.InsertMode);
}

void InsertNote(Program& p, model::NoteCell cell) {
  PutNote(p, cell, true);
}

void DeleteNote(Program& p, int n) {
  model::EditorState& e = p.editor;
  // Only an existing note can go; anything else would take the last one.
  if (e.NoteCount == 0 || n < 1 || n > e.NoteCount) return;
  e.Modified = true;
  if (n < e.NoteCount) {
    std::memmove(p.image->NoteBytes(n), p.image->NoteBytes(n + 1),
                 2 * static_cast<std::size_t>(e.NoteCount - n));
    --e.NoteCount;
    MoveBounds(e, n, -1);
    CloseGap(p, n);
  } else {
    --e.NoteCount;
    MoveBounds(e, n, -1);
  }
  if (n == e.Cursor && e.Cursor > 1) --e.Cursor;
  if (e.NoteCount == 0) e.Cursor = 0;
  ShowNote(p, n);
  ShowNote(p, e.Cursor);
  // Keys typed while the notes moved are not meant for what is now there.
  keyboard::FlushKeyboard(p.machine, p.keyboard);
}

void ResetScore(Program& p) {
  model::EditorState& e = p.editor;
  for (int m = 1; m <= 3; ++m) {
    graphics::GrDrawSlot(p.graphics, static_cast<int8_t>(-m), p.colours.NormalColours);
    graphics::GrDrawClef(p.graphics);
  }
  e.TopNote = 1;
  e.Cursor = kNoCursor;
  e.BlockShown = false;
  e.BlockBegin = e.BlockEnd = 0;
  for (int m = 1; m <= kSlots; ++m) ShowNote(p, m);
  ui::ShowModesLine(p);
}

void RedrawScore(Program& p) {
  for (int m = p.editor.TopNote; m <= LastVisible(p); ++m) ShowNote(p, m);
}

void SetTempoStep(Program& p, int delta) {
  model::ApplyTempoStep(p.editor, *p.image, delta);
  // Key holds are timed in the ticks of the selected melody's tempo.
  musicdrv::SetMusic(p.driver, p.image->bytes.data());
  ui::ShowModesLine(p);
}

}  // namespace score
