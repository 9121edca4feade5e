// Note entry: the keyboard hook that plays the two upper key rows as a piano,
// and the queue of entered notes it shares with the mouse and the main loop.
#pragma once

#include <cstdint>

#include "program.h"

namespace entry {

inline constexpr int kReleaseLimit = 30;  // a released key may fill the queue
inline constexpr int kCutLimit = 20;      // a key cut short by the next leaves room

// Adds `cell` as the newest; drops the oldest until at most `limit` wait.
void QueueNote(NoteQueue& q, model::NoteCell cell, int limit, bool continues = false);
// Removes the oldest; the caller has interrupts off and the queue is not empty.
// `continues` says whether it is a later part of the hold before it.
model::NoteCell TakeOldestNote(NoteQueue& q, bool* continues = nullptr);

// The duration code for a hold of `e` units (1/256 of a whole note).
uint8_t HoldToDuration(uint8_t pitch, int32_t e);
// Queues a hold as one note per begun whole note, whole notes first.
void QueueHold(Program& p, uint8_t pitch, int32_t e, uint8_t trait, int limit);

// The piano key number of a scan code: 1 is до of the current octave, 19 the
// rest key; kNoKey for any other key.
inline constexpr int kNoKey = -100;
inline constexpr int kRestKey = 19;
int PianoKey(uint8_t scan);

// The keyboard interrupt handler; `program` is the Program.
void KeyboardHook(void* program);

// ---------------------------------------------------------------- mouse

// The mouse driver's event handler: every movement and button change.
void MouseEvent(Program& p, uint8_t buttons, int x, int y);
// The same, in the shape GrMouseInstall takes; `program` is the Program.
void MouseRoutine(void* program, uint8_t buttons, int x, int y);
// The pitch under the hand; 64 and 65 lie right of the last key.
int PianoPitchAt(int x, int y);
// Mouse movements become cursor keys; the pointer leaves the screen.
void EnterCursorMode(Program& p);
void LeaveCursorMode(Program& p);

// Drawing near the pointer: takes it off the screen (with interrupts off
// around the flag) and says whether it was shown, for RestorePointer.
bool HidePointer(Program& p);
void RestorePointer(Program& p, bool was_shown);

}  // namespace entry
