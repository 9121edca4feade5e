// File dialogs and I/O error recovery, melody and block files, and the
// self-playing program file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model.h"

struct Program;

namespace files {

inline constexpr std::size_t kNameLength = 79;

// The dialog variables, one instance each.
struct FileState {
  std::string FileName;
  std::string MelodyFileName;
  std::string BlockFileName;
  std::string SplitDir, SplitName, SplitExt;
  bool Cancelled = false;
  uint16_t IoCode = 0;
  int16_t BoxBottom = 174;  // the bottom row of every box
  // The open box: its saved screen area (none if memory was short), its
  // left column.
  uint8_t* box_saved = nullptr;
  int box_x0 = 0;
};

// ---- the boxes and dialogs

void OpenBox(Program& p, int width, const model::Text& title, const model::Text& text,
             const model::ColourPair& colours);
void CloseBox(Program& p);
// True for yes (Y or Enter), false for no (N); Esc sets Cancelled.
bool Confirm(Program& p, const model::Text& prompt);
// Shows the message for IoCode (nothing for 0) and waits: Enter to retry,
// Esc sets Cancelled.
void ShowIoError(Program& p);
// Edits `name` in a box titled `prompt`; Enter completes it with the default
// extension, Esc sets Cancelled and keeps the edits.
void InputName(Program& p, const model::Text& prompt, const model::ColourPair& colours,
               std::string& name);
// Counts as existing unless the directory search says "no more files".
bool FileExists(Program& p, const std::string& name);

// ---- melody files

void SaveMelody(Program& p);  // F2
void LoadMelody(Program& p);  // F3
void WriteBlock(Program& p);  // Alt+F2
void ReadBlock(Program& p);   // Alt+F3
// Ctrl+F4: the player followed by the melody, a program that plays it.
void MakeComFile(Program& p);
// The question Quit, Clear and Load ask when there are unsaved changes: true
// when the caller may go on (saved, or the user said no), false on Esc.
bool OfferToSave(Program& p);

// Directory up to and including the last "\" or ":" (67 characters at most),
// name up to the first "." (8), extension from that "." on (4).
struct PathParts {
  std::string dir, name, ext;
};
PathParts SplitPath(std::string_view path);
// Name and extension without the directory; ".MUS" when there is none.
std::string ShortName(std::string_view name);

// Typed keys are put into upper case first: a-z become A-Z, nothing else.
uint8_t UpperCase(uint8_t c);
// The characters a file name may hold.
bool IsNameChar(uint8_t c);

// The error box's text for an IoCode, with the retry hint, cut to 80.
model::Text IoMessage(uint16_t code);

}  // namespace files
