// The editing commands of the main loop: cursor movement, insert or replace,
// deletion, shorter and longer, higher and lower, tempo marks, trait and
// timbre, and clearing the melody.
#pragma once

struct Program;

namespace commands {

void CursorLeft(Program& p);
void CursorRight(Program& p);
void CursorUp(Program& p);
void CursorDown(Program& p);
void CursorHome(Program& p);
void CursorEnd(Program& p);
void CursorTopLine(Program& p);     // Ctrl+Home
void CursorBottomLine(Program& p);  // Ctrl+End
void CursorFirst(Program& p);       // Ctrl+PgUp
void CursorLast(Program& p);        // Ctrl+PgDn
void PageUp(Program& p);
void PageDown(Program& p);

void ToggleInsert(Program& p);
void DeleteAtCursor(Program& p);     // Backspace
void DeleteAfterCursor(Program& p);  // Del, Ctrl+G

void Shorter(Program& p);
void Longer(Program& p);
void Higher(Program& p);
void Lower(Program& p);
void MarkFaster(Program& p);  // Ctrl+Gray +
void MarkSlower(Program& p);  // Ctrl+Gray -

void NextTrait(Program& p);       // F5
void NextTimbre(Program& p);      // F7
void SetTraitTimbre(Program& p);  // F6

void Clear(Program& p);  // Ctrl+F3

// Alt+Backspace and Ctrl+Z, Alt+Shift+Backspace: the melody as it was
// before the last change, or after the last undone one.
void Undo(Program& p);
void Redo(Program& p);

}  // namespace commands

// Block commands: they act only on a shown block, and only on the part of it
// that lies inside the melody.
namespace commands {

void BlockBegin(Program& p);        // Alt+F4
void BlockEnd(Program& p);          // Alt+F5
void BlockHideShow(Program& p);     // Alt+F7
void BlockTraitTimbre(Program& p);  // Alt+F6
void BlockCopy(Program& p);         // Alt+F8
void BlockDelete(Program& p);       // Alt+F10

}  // namespace commands
