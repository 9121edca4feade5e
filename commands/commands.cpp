/*
 * Carries out the editor's cursor, page, note, mode, clear and undo commands on a staff with 18
 * notes to a line. Cursor and note numbers start at 1, and a cursor of 0 means there is no cursor
 * note. Note edits change the unpacked fields in the editor state, pack them back into the melody
 * image, then refresh the display. Most of them trust those fields to hold the cursor note
 * already; SetTraitTimbre loads them itself.
 */
#include "commands.h"

#include <algorithm>

#include "files.h"
#include "keyboard.h"
#include "program.h"
#include "score.h"
#include "ui.h"

namespace commands {

namespace {

constexpr int kLine = 18;

// False for a cursor of 0, so also for an empty melody, and for a cursor past the last note.
bool HasCursorNote(const Program& p) {
  return p.editor.Cursor >= 1 && p.editor.Cursor <= p.editor.NoteCount;
}

// The usual way to move the cursor: the old slot loses the cursor colours,
// the new one gets them and is brought into view.
void MoveCursor(Program& p, int to) {
  // The new cursor is stored before either slot is drawn, so the old one is already drawn as an
  // ordinary note. A move to the same place draws nothing.
  const int from = p.editor.Cursor;
  if (to == from) return;
  p.editor.Cursor = static_cast<int16_t>(to);
  score::ShowNote(p, from);
  score::ShowNote(p, to);
}

// First note of the line holding n: 18 gives 1, 20 gives 19.
int LineStart(int n) {
  return (n - 1) / kLine * kLine + 1;
}

}  // namespace

void CursorLeft(Program& p) {
  if (p.editor.NoteCount > 0 && p.editor.Cursor > 1) MoveCursor(p, p.editor.Cursor - 1);
}

void CursorRight(Program& p) {
  if (p.editor.NoteCount > 0 && p.editor.Cursor < p.editor.NoteCount)
    MoveCursor(p, p.editor.Cursor + 1);
}

void CursorUp(Program& p) {
  if (p.editor.NoteCount > 0 && p.editor.Cursor > kLine) MoveCursor(p, p.editor.Cursor - kLine);
}

void CursorDown(Program& p) {
  const model::EditorState& e = p.editor;
  if (e.NoteCount == 0 || e.Cursor >= e.NoteCount) return;
  int to = e.Cursor;
  // Steps down only if a later line exists, then clamps to the last note. With 40 notes, 20 goes
  // to 38 and 30 goes to 40, while 38, already on the last line, stays.
  if ((e.Cursor - 1) / kLine < (e.NoteCount - 1) / kLine) to += kLine;
  MoveCursor(p, std::min<int>(to, e.NoteCount));
}

void CursorHome(Program& p) {
  if (p.editor.NoteCount > 0) MoveCursor(p, LineStart(p.editor.Cursor));
}

void CursorEnd(Program& p) {
  if (p.editor.NoteCount > 0)
    MoveCursor(p, std::min<int>(LineStart(p.editor.Cursor) + kLine - 1, p.editor.NoteCount));
}

void CursorTopLine(Program& p) {
  // Keeps the column, provided TopNote starts a line: with TopNote 19, a cursor on 40 goes to 22.
  if (p.editor.NoteCount > 0) MoveCursor(p, (p.editor.Cursor - 1) % kLine + p.editor.TopNote);
}

void CursorBottomLine(Program& p) {
  const model::EditorState& e = p.editor;
  if (e.NoteCount == 0) return;
  // Aims at the third line of the view, then climbs a line at a time until a note exists there.
  // With TopNote 19, cursor 22 and 45 notes, 58 becomes 40.
  int to = (e.Cursor - 1) % kLine + e.TopNote + 2 * kLine;
  while (to > e.NoteCount) to -= kLine;
  MoveCursor(p, to);
}

void CursorFirst(Program& p) {
  if (p.editor.NoteCount > 0) MoveCursor(p, 1);
}

void CursorLast(Program& p) {
  if (p.editor.NoteCount > 0) MoveCursor(p, p.editor.NoteCount);
}

void PageUp(Program& p) {
  model::EditorState& e = p.editor;
  if (e.TopNote <= kLine) return;
  const int old = e.Cursor;
  e.Cursor = static_cast<int16_t>(e.Cursor - kLine);
  score::ShowNote(p, old);
  score::ScrollUp(p);
  score::ShowNote(p, e.Cursor);
  keyboard::FlushKeyboard(p.machine, p.keyboard);
}

void PageDown(Program& p) {
  model::EditorState& e = p.editor;
  const int old = e.Cursor;
  // Near the end the cursor may have no note a line below and stays put. The view then scrolls
  // only if the cursor is below its top line, so the cursor's line is not the one scrolled away.
  if (e.Cursor + kLine <= e.NoteCount) e.Cursor = static_cast<int16_t>(e.Cursor + kLine);
  score::ShowNote(p, old);
  if (e.TopNote + kLine <= e.Cursor) score::ScrollDown(p);
  score::ShowNote(p, e.Cursor);
  keyboard::FlushKeyboard(p.machine, p.keyboard);
}

void ToggleInsert(Program& p) {
  p.editor.InsertMode = !p.editor.InsertMode;
  ui::ShowModesLine(p);
}

void DeleteAtCursor(Program& p) {
  if (p.editor.NoteCount > 0) score::DeleteNote(p, p.editor.Cursor);
}

void DeleteAfterCursor(Program& p) {
  if (p.editor.Cursor < p.editor.NoteCount) score::DeleteNote(p, p.editor.Cursor + 1);
}

namespace {

// A rest keeps to 1/8, 1/4, 1/2 and whole. One with another code (only a
// file from elsewhere has one) steps to the next of those in that direction.
uint8_t RestShorter(uint8_t d) {
  // Rests use the even codes 2 to 8: 8 gives 6, and an odd 5 gives 4. RestLonger takes 5 to 6.
  return d <= 2 ? d : static_cast<uint8_t>((d - 1) / 2 * 2);
}
uint8_t RestLonger(uint8_t d) {
  return d >= 8 ? d : static_cast<uint8_t>(d / 2 * 2 + 2);
}

void StoreDuration(Program& p, uint8_t d) {
  p.editor.NoteDuration = d;
  p.editor.Modified = true;
  model::StoreNoteAttributes(p.editor, *p.image);
  score::ShowNote(p, p.editor.Cursor);
}

void StepPitch(Program& p, int delta) {
  model::EditorState& e = p.editor;
  if (!HasCursorNote(p) || e.NotePitch == 0) return;
  keyboard::FlushKeyboard(p.machine, p.keyboard);
  // Pitch 0 is a rest, so the lower limit of 1 keeps a note from being stepped into one.
  e.NotePitch = static_cast<uint8_t>(std::clamp(e.NotePitch + delta, 1, 63));
  model::StoreNotePitch(e, *p.image);
  score::ShowNote(p, e.Cursor);
  e.Modified = true;
}

void StepMark(Program& p, int delta) {
  model::EditorState& e = p.editor;
  if (e.NoteCount <= 0 || !HasCursorNote(p)) return;
  e.NoteTempoShift = static_cast<int8_t>(e.NoteTempoShift + delta);
  model::StoreNotePitch(e, *p.image);
  keyboard::FlushKeyboard(p.machine, p.keyboard);
  e.Modified = true;
  // Reads the mark back from the image, so the note line shows what was stored and not the raw
  // sum.
  model::LoadCursorNote(e, *p.image);
  ui::ShowNoteLine(p);
}

}  // namespace

void Shorter(Program& p) {
  const model::EditorState& e = p.editor;
  if (!HasCursorNote(p)) return;
  // A rest stops at code 2, a note at 0. At the limit nothing is stored, so Modified is not set.
  if (e.NotePitch == 0) {
    if (e.NoteDuration > 2) StoreDuration(p, RestShorter(e.NoteDuration));
  } else if (e.NoteDuration > 0) {
    StoreDuration(p, static_cast<uint8_t>(e.NoteDuration - 1));
  }
}

void Longer(Program& p) {
  const model::EditorState& e = p.editor;
  if (!HasCursorNote(p) || e.NoteDuration >= 8) return;
  StoreDuration(
      p, e.NotePitch == 0 ? RestLonger(e.NoteDuration) : static_cast<uint8_t>(e.NoteDuration + 1));
}

void Higher(Program& p) {
  StepPitch(p, +1);
}
void Lower(Program& p) {
  StepPitch(p, -1);
}
void MarkFaster(Program& p) {
  StepMark(p, +1);
}
void MarkSlower(Program& p) {
  StepMark(p, -1);
}

void NextTrait(Program& p) {
  {
    // The keyboard hook reads it when it queues a note.
    platform::InterruptsOff off(p.machine);
    // Cycles through 0 to 3. The guard's scope ends before the modes line is drawn, so interrupts
    // are held off only for this update.
    p.editor.CurrentTrait = static_cast<uint8_t>((p.editor.CurrentTrait + 1) % 4);
  }
  ui::ShowModesLine(p);
}

void NextTimbre(Program& p) {
  p.editor.CurrentTimbre = static_cast<uint8_t>((p.editor.CurrentTimbre + 1) % 4);
  ui::ShowModesLine(p);
}

void SetTraitTimbre(Program& p) {
  model::EditorState& e = p.editor;
  if (!HasCursorNote(p)) return;
  // BlockTraitTimbre moves the cursor without loading the note, so it must be loaded before the
  // comparison. A note that already matches is left alone and does not set Modified.
  model::LoadCursorNote(e, *p.image);
  if (e.NoteTrait == e.EffectiveTrait && e.NoteTimbre == e.CurrentTimbre) return;
  e.NoteTrait = e.EffectiveTrait;
  e.NoteTimbre = e.CurrentTimbre;
  model::StoreNoteAttributes(e, *p.image);
  e.Modified = true;
}

void Clear(Program& p) {
  model::EditorState& e = p.editor;
  p.files.IoCode = 0;
  {
    ModalState modal(p);
    // On false the melody, cursor and Modified stay as they are.
    if (files::OfferToSave(p)) {
      e.NoteCount = 0;
      score::ResetScore(p);
      e.Modified = false;
      e.Cursor = 0;
    }
  }
  ui::ShowModesLine(p);
}

namespace {

// The melody, its block, cursor and tempo came back from the history.
void ShowHistoryMove(Program& p) {
  // The tempo may be another: key holds are timed by it.
  score::SetTempoStep(p, 0);
  score::RedrawScore(p);
}

}  // namespace

void Undo(Program& p) {
  // Redraws only when the history really moved; with no step left, the screen is untouched.
  if (undo::Undo(p.history, p.editor, *p.image)) ShowHistoryMove(p);
}

void Redo(Program& p) {
  if (undo::Redo(p.history, p.editor, *p.image)) ShowHistoryMove(p);
}

}  // namespace commands
