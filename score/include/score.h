// The staff view: three score lines of 18 note slots showing notes TopNote
// to TopNote + 53, kept in step with the melody, and the two edits that
// change the melody one note at a time.
#pragma once

#include <cstdint>

#include "model.h"

struct Program;

namespace score {

inline constexpr int kSlotsPerLine = 18;
inline constexpr int kSlots = 54;
// A cursor no note has: slots drawn while it is set show no cursor.
inline constexpr int16_t kNoCursor = 0x2001;

// BlockBegin <= n <= BlockEnd, shown or not.
bool InBlock(const Program& p, int n);

struct SlotPlace {
  int column;    // byte column of the slot's left edge
  int base_row;  // base row of its score line: 90, 170 or 250
};
SlotPlace SlotOrigin(const Program& p, int n);
int LastVisible(const Program& p);

// Brings n's score line into view if needed and draws n's slot.
void ShowNote(Program& p, int n);
// Redraws from the later of TopNote and BlockBegin to the last visible note.
void ShowFromBlock(Program& p);
void ScrollDown(Program& p);
void ScrollUp(Program& p);
// Shift the slots on screen by copying them, after NoteCount grew (OpenGap)
// or shrank (CloseGap).
void OpenGap(Program& p, int n);
void CloseGap(Program& p, int n);

// Inserts after or replaces at Cursor by InsertMode; Modified is the
// caller's.
void StoreNote(Program& p, model::NoteCell cell);
// Inserts after Cursor whatever InsertMode says: the later parts of a hold
// that replaced the cursor note must not replace their own first part.
void InsertNote(Program& p, model::NoteCell cell);
void DeleteNote(Program& p, int n);
// Clefs and 54 slots for a fresh melody; the caller sets Cursor afterwards.
void ResetScore(Program& p);
// Every slot from TopNote, as a melody loaded with the cursor there shows.
void RedrawScore(Program& p);

// InitialTempo one step through the tempo table, re-arming the time base
// by which key holds are measured; Modified is the caller's.
void SetTempoStep(Program& p, int delta);

}  // namespace score
